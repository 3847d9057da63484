/*
 * TStream is a seekable byte stream whose Size is found by seeking. TMemoryStream keeps its bytes
 * in a std::string with a separate position, which Write, Read, Seek and SetSize move or clamp.
 * Writing past the end zero-fills the gap first.
 */
#include "platform/http/Streams.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

int64_t TStream::Size()
{
    // Seeks to the end to learn the size, then returns to the saved position, so the position is
    // unchanged afterwards.
    const int64_t pos = Seek(0, soCurrent);
    const int64_t end = Seek(0, soEnd);
    Seek(pos, soBeginning);
    return end;
}

int32_t TMemoryStream::Write(const void* Buffer, int32_t Count)
{
    if (Count <= 0)
        return 0;
    const auto pos = static_cast<size_t>(m_position);
    const auto n = static_cast<size_t>(Count);
    const char* src = static_cast<const char*>(Buffer);
    // A position seeked past the end is reached by zero-filling the gap; e.g. with size 4 and
    // position 10, writing 3 bytes gives size 13.
    if (pos > m_data.size())
        m_data.resize(pos);
    // Bodies arrive as many appends: append grows geometrically and fills nothing twice.
    const size_t overlap = std::min(n, m_data.size() - pos);
    std::memcpy(m_data.data() + pos, src, overlap);
    m_data.append(src + overlap, n - overlap);
    m_position = static_cast<int64_t>(pos + n);
    return Count;
}

int32_t TMemoryStream::Read(void* Buffer, int32_t Count)
{
    if (Count <= 0 || m_position >= Size())
        return 0;
    // Reads only what is left; e.g. with size 10, position 7 and Count 5, it copies 3 bytes.
    const auto n = static_cast<int32_t>(std::min<int64_t>(Count, Size() - m_position));
    std::memcpy(Buffer, m_data.data() + m_position, static_cast<size_t>(n));
    m_position += n;
    return n;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    int64_t pos = Offset;
    if (Origin == soCurrent)
        pos = m_position + Offset;
    else if (Origin == soEnd)
        pos = Size() + Offset;
    if (pos < 0)
        throw std::out_of_range("stream position before the start");
    m_position = pos;
    return m_position;
}

void TMemoryStream::Clear()
{
    m_data.clear();
    m_position = 0;
}

void TMemoryStream::SetSize(int64_t NewSize)
{
    m_data.resize(static_cast<size_t>(std::max<int64_t>(NewSize, 0)));
    m_position = std::min(m_position, Size());
}
