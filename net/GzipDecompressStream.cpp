/*
 * Decodes gzip through a state machine. Header bytes, trailer bytes and bytes after a member go
 * one at a time through HeaderOrTrailerByte, while in the Body state whole runs go to zlib's raw
 * inflate. The flags byte of the fixed header picks which optional fields follow, and NextAfter
 * walks them in a fixed order: extra, name, comment, header CRC. Each member's CRC-32 and length
 * are checked against its trailer, and any byte after that starts another member. Decoded bytes go
 * through Emit to the destination, counted against an optional cap.
 */
#include "net/GzipDecompressStream.h"
#include "platform/text/CodePage.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

using namespace platform::literals;

namespace {

constexpr uint8_t FHCRC = 0x02;
constexpr uint8_t FEXTRA = 0x04;
constexpr uint8_t FNAME = 0x08;
constexpr uint8_t FCOMMENT = 0x10;
constexpr uint8_t FRESERVED = 0xE0;

enum class TState { Fixed, ExtraLen, Extra, Name, Comment, HeaderCrc, Body, Trailer, AfterMember };

} // namespace

class TGzipDecompressStream::TImpl {
public:
    TImpl(TStream& dest, uint64_t maxOutput)
        : m_dest(dest)
        , m_maxOutput(maxOutput)
    {
        // Negative window bits select raw deflate with no zlib or gzip wrapper, because the gzip
        // header and trailer are parsed here.
        if (inflateInit2(&m_z, -MAX_WBITS) != Z_OK)
            throw EGzipError("gzip: zlib을 초기화하지 못했습니다."_cp);
    }
    ~TImpl() { inflateEnd(&m_z); }

    void Feed(const uint8_t* p, size_t n)
    {
        while (n > 0) {
            if (m_state == TState::Body) {
                // Inflate can use fewer bytes than it is given when the deflate data ends inside
                // the buffer; the rest are then trailer bytes, handled in the next turns of this
                // loop.
                const size_t used = Inflate(p, n);
                p += used;
                n -= used;
                continue;
            }
            HeaderOrTrailerByte(*p);
            ++p;
            --n;
        }
    }

    [[nodiscard]] bool Complete() const { return m_state == TState::AfterMember; }

private:
    void HeaderOrTrailerByte(uint8_t b)
    {
        switch (m_state) {
        case TState::AfterMember:
            // Another member may follow the first.
            m_state = TState::Fixed;
            m_count = 0;
            [[fallthrough]];
        case TState::Fixed:
            // The header CRC covers everything from the first magic byte, so it restarts for each
            // member.
            if (m_count == 0)
                m_headerCrc = crc32(0L, Z_NULL, 0);
            HeaderByte(b);
            // The byte is stored and counted before the checks, so m_count 1 means the first magic
            // byte and m_count 4 means the flags byte.
            m_fixed[m_count++] = b;
            if (m_count == 1 && b != 0x1f)
                throw EGzipError("gzip: 헤더가 잘못되었습니다."_cp);
            if (m_count == 2 && b != 0x8b)
                throw EGzipError("gzip: 헤더가 잘못되었습니다."_cp);
            if (m_count == 3 && b != Z_DEFLATED)
                throw EGzipError("gzip: 지원하지 않는 압축 방식입니다."_cp);
            if (m_count == 4 && (b & FRESERVED))
                throw EGzipError("gzip: 헤더가 잘못되었습니다."_cp);
            // Ten fixed bytes (magic, method, flags, mtime, extra flags, OS); m_fixed[3] is the
            // flags byte.
            if (m_count == 10) {
                m_flags = m_fixed[3];
                m_count = 0;
                NextAfter(TState::Fixed);
            }
            break;
        case TState::ExtraLen:
            HeaderByte(b);
            // A little-endian 16-bit length: for example, bytes 0x05 then 0x01 give 5 | 1 << 8 =
            // 261.
            m_extraLeft |= static_cast<uint32_t>(b) << (8 * m_count);
            if (++m_count == 2) {
                m_count = 0;
                // A zero-length extra field goes straight to the next field, since the Extra state
                // would never see a byte to end it.
                if (m_extraLeft > 0)
                    m_state = TState::Extra;
                else
                    NextAfter(TState::Extra);
            }
            break;
        case TState::Extra:
            HeaderByte(b);
            if (--m_extraLeft == 0)
                NextAfter(TState::Extra);
            break;
        case TState::Name:
            HeaderByte(b);
            if (b == 0)
                NextAfter(TState::Name);
            break;
        case TState::Comment:
            HeaderByte(b);
            if (b == 0)
                NextAfter(TState::Comment);
            break;
        case TState::HeaderCrc:
            // The CRC bytes themselves are not hashed; m_word was zeroed in NextAfter.
            m_word |= static_cast<uint32_t>(b) << (8 * m_count);
            if (++m_count == 2) {
                // The header stores only the low 16 bits of the CRC-32 of the header bytes before
                // it.
                if (m_word != (m_headerCrc & 0xFFFFu))
                    throw EGzipError("gzip: 헤더 CRC가 맞지 않습니다."_cp);
                StartBody();
            }
            break;
        case TState::Trailer:
            m_trailer[m_count++] = b;
            if (m_count == 8) {
                const uint32_t crc = Le32(m_trailer);
                const uint32_t size = Le32(m_trailer + 4);
                if (crc != m_crc)
                    throw EGzipError("gzip: CRC가 맞지 않습니다."_cp);
                // The trailer holds the length modulo 2^32, so the member's count is truncated the
                // same way before comparing.
                if (size != static_cast<uint32_t>(m_memberOut))
                    throw EGzipError("gzip: 길이가 맞지 않습니다."_cp);
                m_state = TState::AfterMember;
                m_count = 0;
            }
            break;
        // Feed never passes a byte here in the Body state.
        case TState::Body:
            break;
        }
    }

    void HeaderByte(uint8_t b) { m_headerCrc = crc32(m_headerCrc, &b, 1); }

    // The next optional header field after `done`, or the body.
    void NextAfter(TState done)
    {
        m_count = 0;
        // Each condition names the fields already past, so fields come in a fixed order and a
        // finished field is never revisited; after Name, only Comment or a later field can follow.
        if (done == TState::Fixed && (m_flags & FEXTRA)) {
            m_extraLeft = 0;
            m_state = TState::ExtraLen;
        } else if ((done == TState::Fixed || done == TState::Extra) && (m_flags & FNAME)) {
            m_state = TState::Name;
        } else if (done != TState::Comment && (m_flags & FCOMMENT)) {
            m_state = TState::Comment;
        } else if (m_flags & FHCRC) {
            m_word = 0;
            m_state = TState::HeaderCrc;
        } else {
            StartBody();
        }
    }

    void StartBody()
    {
        // Resetting lets one z_stream decode each member in turn.
        if (inflateReset(&m_z) != Z_OK)
            throw EGzipError("gzip: zlib 오류입니다."_cp);
        m_crc = crc32(0L, Z_NULL, 0);
        m_memberOut = 0;
        m_count = 0;
        m_state = TState::Body;
    }

    size_t Inflate(const uint8_t* p, size_t n)
    {
        m_z.next_in = const_cast<Bytef*>(p);
        // Capped at 2^30 because avail_in is a uInt; Feed's loop hands over the rest in later
        // calls.
        m_z.avail_in = static_cast<uInt>(std::min<size_t>(n, 1u << 30));
        const uInt given = m_z.avail_in;
        for (;;) {
            m_z.next_out = m_out;
            m_z.avail_out = sizeof m_out;
            const int rc = inflate(&m_z, Z_NO_FLUSH);
            const size_t produced = sizeof m_out - m_z.avail_out;
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                throw EGzipError("gzip: 압축 데이터가 손상되었습니다."_cp);
            if (produced > 0)
                Emit(produced);
            if (rc == Z_STREAM_END) {
                m_state = TState::Trailer;
                m_count = 0;
                break;
            }
            // All input is used and the output buffer was not filled, so zlib has nothing more to
            // give now.
            if (m_z.avail_in == 0 && m_z.avail_out != 0)
                break;
            // No progress is possible without more input.
            if (rc == Z_BUF_ERROR && produced == 0)
                break;
        }
        // The bytes actually used, so that Feed advances past them.
        return given - m_z.avail_in;
    }

    void Emit(size_t produced)
    {
        m_totalOut += produced;
        m_memberOut += produced;
        // Checked before the write, so no byte of a chunk that crosses the cap reaches the
        // destination.
        if (m_maxOutput && m_totalOut > m_maxOutput)
            throw EGzipError("gzip: 풀린 데이터가 너무 큽니다."_cp);
        m_crc = crc32(m_crc, m_out, static_cast<uInt>(produced));
        // A short write by the destination is treated as an error, not retried.
        if (m_dest.Write(m_out, static_cast<int32_t>(produced)) != static_cast<int32_t>(produced))
            throw EGzipError("gzip: 풀린 데이터를 쓰지 못했습니다."_cp);
    }

    static uint32_t Le32(const uint8_t* p)
    {
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16
            | static_cast<uint32_t>(p[3]) << 24;
    }

    TStream& m_dest;
    uint64_t m_maxOutput;
    z_stream m_z {};
    TState m_state = TState::Fixed;
    uint8_t m_fixed[10] = {};
    uint8_t m_trailer[8] = {};
    uint8_t m_flags = 0;
    unsigned m_count = 0;
    uint32_t m_extraLeft = 0;
    uint32_t m_word = 0;
    uLong m_headerCrc = 0;
    uLong m_crc = 0;
    uint64_t m_memberOut = 0;
    uint64_t m_totalOut = 0;
    Bytef m_out[64 * 1024];
};

TGzipDecompressStream::TGzipDecompressStream(TStream& Dest, uint64_t MaxOutput)
    : m_impl(std::make_unique<TImpl>(Dest, MaxOutput))
{
}

TGzipDecompressStream::~TGzipDecompressStream() = default;

int32_t TGzipDecompressStream::Write(const void* Buffer, int32_t Count)
{
    if (Count <= 0)
        return 0;
    m_impl->Feed(static_cast<const uint8_t*>(Buffer), static_cast<size_t>(Count));
    // Every byte is reported as taken, because Feed either uses all of them or throws.
    return Count;
}

int32_t TGzipDecompressStream::Read(void*, int32_t)
{
    // Reading and seeking have no meaning on this write-only decoder.
    throw EGzipError("gzip: 쓰기 전용 스트림입니다."_cp);
}

int64_t TGzipDecompressStream::Seek(int64_t, TSeekOrigin)
{
    throw EGzipError("gzip: 쓰기 전용 스트림입니다."_cp);
}

bool TGzipDecompressStream::Complete() const
{
    return m_impl->Complete();
}
