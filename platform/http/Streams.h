#pragma once
// The byte streams the HTTP client writes bodies into.

#include <algorithm>
#include <cstdint>
#include <string>

enum TSeekOrigin : uint8_t { soBeginning, soCurrent, soEnd };

class TStream {
public:
    TStream() = default;
    virtual ~TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    // Both return the number of bytes moved; a short write tells the writer to stop.
    virtual int32_t Write(const void* Buffer, int32_t Count) = 0;
    virtual int32_t Read(void* Buffer, int32_t Count) = 0;
    // Returns the new position.
    virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;

    [[nodiscard]] int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(int64_t Pos) { Seek(Pos, soBeginning); }
    [[nodiscard]] virtual int64_t Size();
};

// A growable block of memory with a position.
class TMemoryStream : public TStream {
public:
    int32_t Write(const void* Buffer, int32_t Count) override;
    int32_t Read(void* Buffer, int32_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    [[nodiscard]] int64_t Size() override { return static_cast<int64_t>(m_data.size()); }

    void Clear();
    void SetSize(int64_t NewSize);
    // Room for that many bytes without moving them again.
    void Reserve(int64_t Capacity) { m_data.reserve(static_cast<size_t>(std::max<int64_t>(Capacity, 0))); }
    [[nodiscard]] const char* Memory() const { return m_data.data(); }
    [[nodiscard]] const std::string& Bytes() const { return m_data; }

private:
    std::string m_data;
    int64_t m_position = 0;
};
