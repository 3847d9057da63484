/*
 * Checks the streaming gzip decoder. Gzip members, some from zlib and some hand-built with each
 * optional header field, are fed through Write in pieces of 1, 3 and 4096 bytes and in one piece.
 * The bytes that reach a TMemoryStream must equal the original input. Corrupted members, truncated
 * input, an output cap and the write-only interface are each checked on their own. The helpers
 * build members byte by byte from zlib's raw deflate and crc32, so each header flag can be set
 * independently.
 */
#include "net/GzipDecompressStream.h"

#include "tests/common/TestHttpServer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

// Negative window bits make deflate emit bare compressed data with no zlib or gzip wrapper, so
// gzipMember can add its own header and trailer. The buffer is deflateBound plus 16 bytes of slack
// so that one Z_FINISH call completes; the string is then cut to total_out.
std::string rawDeflate(const std::string& data)
{
    z_stream z {};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Appends v least significant byte first, the order gzip's trailer uses. For example, 0x01020304
// becomes the bytes 04 03 02 01.
void putLe32(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// An empty string means the field is left out, so these helpers cannot build a field that is
// present but empty.
struct TMemberOptions {
    std::string extra; // FEXTRA payload
    std::string name; // FNAME
    std::string comment; // FCOMMENT
    bool headerCrc = false;
};

TMemberOptions withExtra(std::string e)
{
    TMemberOptions o;
    o.extra = std::move(e);
    return o;
}
TMemberOptions withName(std::string n)
{
    TMemberOptions o;
    o.name = std::move(n);
    return o;
}
TMemberOptions withComment(std::string c)
{
    TMemberOptions o;
    o.comment = std::move(c);
    return o;
}
TMemberOptions withHeaderCrc()
{
    TMemberOptions o;
    o.headerCrc = true;
    return o;
}

// One gzip member with the optional header fields asked for.
std::string gzipMember(const std::string& data, const TMemberOptions& o = {})
{
    // Header flag bits: 0x02 header CRC, 0x04 extra field, 0x08 name, 0x10 comment.
    uint8_t flags = 0;
    if (!o.extra.empty())
        flags |= 0x04;
    if (!o.name.empty())
        flags |= 0x08;
    if (!o.comment.empty())
        flags |= 0x10;
    if (o.headerCrc)
        flags |= 0x02;
    // The fixed ten-byte header: magic bytes, method 8 (deflate), the flags, a four-byte zero
    // time, a zero extra-flags byte and the OS byte.
    std::string h = { '\x1f', '\x8b', '\x08', static_cast<char>(flags), 0, 0, 0, 0, 0, '\x03' };
    if (!o.extra.empty()) {
        // The extra field's length comes first as two little-endian bytes.
        h.push_back(static_cast<char>(o.extra.size() & 0xFF));
        h.push_back(static_cast<char>(o.extra.size() >> 8));
        h += o.extra;
    }
    if (!o.name.empty())
        h += o.name + '\0';
    if (!o.comment.empty())
        h += o.comment + '\0';
    if (o.headerCrc) {
        // The header CRC covers every header byte written so far, and only its low 16 bits are
        // appended.
        const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(h.data()), static_cast<uInt>(h.size()));
        h.push_back(static_cast<char>(crc & 0xFF));
        h.push_back(static_cast<char>((crc >> 8) & 0xFF));
    }
    std::string out = h + rawDeflate(data);
    // The trailer is the CRC-32 of the uncompressed data followed by its length modulo 2^32, both
    // little-endian.
    putLe32(out,
        static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()))));
    putLe32(out, static_cast<uint32_t>(data.size()));
    return out;
}

std::string sampleText()
{
    std::string s;
    for (int i = 0; i < 5000; ++i)
        s += "line " + std::to_string(i * 7919 % 1000) + " 유튜브 니코동\n";
    return s;
}

// Feeds `gz` in pieces of `piece` bytes; returns what came out.
std::string decode(const std::string& gz, size_t piece, bool* complete = nullptr)
{
    TMemoryStream out;
    TGzipDecompressStream z(out);
    // One-byte pieces force the decoder to resume in the middle of the header, of a deflate block
    // and of the trailer. Each Write must report that it accepted all n bytes.
    for (size_t off = 0; off < gz.size(); off += piece) {
        const size_t n = std::min(piece, gz.size() - off);
        EXPECT_EQ(z.Write(gz.data() + off, static_cast<int32_t>(n)), static_cast<int32_t>(n));
    }
    if (complete)
        *complete = z.Complete();
    return out.Bytes();
}

TEST(GzipDecompressStream, DecodesMembersWithEveryHeaderFieldInPiecesOfAnySize)
{
    const std::string text = sampleText();
    struct TCase {
        const char* what;
        std::string gz;
        std::string expected;
    };
    // The two-member case expects the bodies joined: after the first trailer the decoder must
    // start again on a fresh header. The empty-body case must still end complete.
    const std::vector<TCase> cases = {
        { "zlib's own gzip", GzipBytes(text), text },
        { "FEXTRA", gzipMember(text, withExtra(std::string("AB\x04\0data", 8))), text },
        { "FNAME", gzipMember(text, withName("page.html")), text },
        { "FCOMMENT", gzipMember(text, withComment("a comment")), text },
        { "FHCRC", gzipMember(text, withHeaderCrc()), text },
        { "all fields", gzipMember(text, TMemberOptions { "xy", "n", "c", true }), text },
        { "empty body", gzipMember(""), "" },
        { "two members", gzipMember("first,") + gzipMember(text, withName("second")), "first," + text },
    };
    for (const auto& c : cases) {
        // The last piece size is the whole input, which means a single Write.
        for (size_t piece : { size_t(1), size_t(3), size_t(4096), c.gz.size() }) {
            SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
            bool complete = false;
            EXPECT_EQ(decode(c.gz, piece, &complete), c.expected);
            EXPECT_TRUE(complete);
        }
    }
}

TEST(GzipDecompressStream, RaisesOnBadInput)
{
    const std::string good = gzipMember("hello, gzip world");
    auto patched = [&](size_t at, char value) {
        std::string s = good;
        s[at] = value;
        return s;
    };
    // In a member, the data CRC starts at n - 8 and the length starts at n - 4.
    const size_t n = good.size();
    std::string badHeaderCrc = gzipMember("x", withHeaderCrc());
    // With only the header-CRC flag set, byte 10 is the first byte after the fixed header, the
    // CRC's low byte. Flipping one of its bits breaks the check.
    badHeaderCrc[10] ^= 1;
    struct TCase {
        const char* what;
        std::string gz;
    };
    // "corrupt deflate data" patches byte 10, which in a member without header options is the
    // first deflate byte. Trailing bytes after a complete member must raise an error, not be
    // ignored.
    const std::vector<TCase> cases = {
        { "first magic byte", patched(0, 'x') },
        { "second magic byte", patched(1, 'x') },
        { "method other than deflate", patched(2, 7) },
        { "reserved flag bits", patched(3, '\x20') },
        { "header CRC", badHeaderCrc },
        { "data CRC", patched(n - 8, static_cast<char>(good[n - 8] ^ 0x55)) },
        { "length", patched(n - 4, static_cast<char>(good[n - 4] + 1)) },
        { "corrupt deflate data", patched(10, '\xff') },
        { "bytes after the member", good + "garbage" },
        { "plain text", std::string("<html>not gzip</html>") },
    };
    for (const auto& c : cases) {
        // Each bad input is fed both one byte at a time and in one piece. The error must be raised
        // by whichever Write reaches the bad byte.
        for (size_t piece : { size_t(1), c.gz.size() }) {
            SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
            EXPECT_THROW(decode(c.gz, piece), EGzipError);
        }
    }
}

TEST(GzipDecompressStream, TruncatedMemberIsNotComplete)
{
    const std::string text = sampleText();
    const std::string gz = GzipBytes(text);
    // The cut points are inside the header, mid-body, just before the length field and one byte
    // short of the end.
    for (size_t cut : { size_t(5), gz.size() / 2, gz.size() - 4, gz.size() - 1 }) {
        SCOPED_TRACE(cut);
        bool complete = true;
        const std::string out = decode(gz.substr(0, cut), 1, &complete);
        EXPECT_FALSE(complete);
        // Whatever came out before the cut must be a prefix of the text, with nothing invented.
        EXPECT_EQ(out, text.substr(0, out.size()));
    }
}

TEST(GzipDecompressStream, OutputCapStopsAGzipBomb)
{
    // Four MiB of zeros compress to less than 64 KiB, so one Write expands far past a 1 MiB cap.
    const std::string zeros(4 << 20, '\0');
    const std::string gz = GzipBytes(zeros);
    ASSERT_LT(gz.size(), 64u * 1024);
    TMemoryStream out;
    TGzipDecompressStream z(out, 1 << 20);
    EXPECT_THROW(z.Write(gz.data(), static_cast<int32_t>(gz.size())), EGzipError);
    // Some output may reach the stream before the cap trips; up to 64 KiB past the cap is
    // tolerated.
    EXPECT_LE(out.Size(), (1 << 20) + 64 * 1024);

    TMemoryStream whole;
    // A cap equal to the exact decoded size must not trip, so the limit includes its own value.
    TGzipDecompressStream exact(whole, zeros.size());
    EXPECT_NO_THROW(exact.Write(gz.data(), static_cast<int32_t>(gz.size())));
    EXPECT_TRUE(exact.Complete());
}

TEST(GzipDecompressStream, IsWriteOnly)
{
    TMemoryStream out;
    TGzipDecompressStream z(out);
    char b[4];
    // Read and Seek raise EGzipError rather than returning a count.
    EXPECT_THROW(z.Read(b, 4), EGzipError);
    EXPECT_THROW(z.Seek(0, soBeginning), EGzipError);
}

} // namespace
