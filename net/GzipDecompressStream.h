#pragma once
// Write-only stream that decodes gzip (RFC 1952) members fed to it in pieces of any size, down to one byte,
// and writes the decoded bytes into a destination stream as they become available.

#include "platform/http/Streams.h"

#include <cstdint>
#include <memory>
#include <stdexcept>

class EGzipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TGzipDecompressStream : public TStream {
public:
    // MaxOutput caps the decoded bytes (0 = no cap); going past it raises.
    explicit TGzipDecompressStream(TStream& Dest, uint64_t MaxOutput = 0);
    ~TGzipDecompressStream() override;

    // Raises EGzipError on a bad header, a method other than deflate, corrupt data, a CRC-32 or length
    // mismatch, bytes after a member that do not start another one, or output past the cap.
    int32_t Write(const void* Buffer, int32_t Count) override;
    // Write-only: both raise.
    int32_t Read(void* Buffer, int32_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;

    // True when every member begun has ended with a good trailer (and at least one was).
    [[nodiscard]] bool Complete() const;

private:
    class TImpl;
    std::unique_ptr<TImpl> m_impl;
};
