/*
 * Frames requests and replies as a 4-byte magic, fixed fields, a 32-bit payload length and the
 * payload, all in the host's byte order, and maps a property name to a socket path. The Size
 * functions tell a reader when a buffered frame is complete; the Decode functions expect exactly
 * such a frame.
 */
#include "platform/instance/InstanceWire.h"

#include "platform/kernel/UserFolders.h"

#include <cstdio>
#include <cstring>
#include <sys/un.h>

namespace platform::instance {

namespace {

template <class T> void put(std::string& out, T value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class T> T get(const std::string& in, size_t& pos)
{
    // No bounds check: callers pass only buffers whose length frameSize has confirmed.
    T value;
    std::memcpy(&value, in.data() + pos, sizeof value);
    pos += sizeof value;
    return value;
}

// Header and payload length of a frame whose magic starts the buffer.
int64_t frameSize(const std::string& buffer, size_t headerSize)
{
    // 0 means read more; -1 ends the connection. The length is the header's last four bytes, so a
    // header of H bytes announcing 10 gives H+10.
    if (buffer.size() < headerSize)
        return 0;
    size_t pos = 0;
    if (get<uint32_t>(buffer, pos) != Magic)
        return -1;
    pos = headerSize - 4;
    const uint32_t payload = get<uint32_t>(buffer, pos);
    if (payload > MaxPayload)
        return -1;
    return static_cast<int64_t>(headerSize + payload);
}

// FNV-1a: the name may be longer than a socket address allows.
uint64_t hashOf(const std::string& s)
{
    uint64_t h = 0xcbf29ce484222325ull;
    // Equal names give equal paths in both processes, whatever their length.
    for (unsigned char c : s) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

} // namespace

std::string EncodeRequest(const TRequest& r)
{
    std::string out;
    put(out, Magic);
    put(out, static_cast<uint32_t>(r.Op));
    put(out, r.Wnd);
    put(out, r.Msg);
    put(out, r.WParam);
    put(out, r.LParam);
    put(out, r.DwData);
    put(out, static_cast<uint32_t>(r.Payload.size()));
    return out + r.Payload;
}

int64_t RequestSize(const std::string& buffer)
{
    return frameSize(buffer, RequestHeaderSize);
}

TRequest DecodeRequest(const std::string& frame)
{
    TRequest r;
    size_t pos = 4;
    r.Op = static_cast<TOp>(get<uint32_t>(frame, pos));
    r.Wnd = get<uint64_t>(frame, pos);
    r.Msg = get<uint32_t>(frame, pos);
    r.WParam = get<uint64_t>(frame, pos);
    r.LParam = get<int64_t>(frame, pos);
    r.DwData = get<uint64_t>(frame, pos);
    const uint32_t length = get<uint32_t>(frame, pos);
    r.Payload = frame.substr(pos, length);
    return r;
}

std::string EncodeReply(const TReply& r)
{
    std::string out;
    put(out, Magic);
    put(out, static_cast<uint32_t>(r.Delivered ? 1 : 0));
    put(out, r.Result);
    put(out, static_cast<uint32_t>(r.Payload.size()));
    return out + r.Payload;
}

int64_t ReplySize(const std::string& buffer)
{
    return frameSize(buffer, ReplyHeaderSize);
}

TReply DecodeReply(const std::string& frame)
{
    TReply r;
    size_t pos = 4;
    r.Delivered = get<uint32_t>(frame, pos) != 0;
    r.Result = get<int64_t>(frame, pos);
    const uint32_t length = get<uint32_t>(frame, pos);
    r.Payload = frame.substr(pos, length);
    return r;
}

std::string SocketPath(const std::string& name)
{
    const std::string dir = UserRuntimeDir();
    if (dir.empty())
        return {};
    char file[40];
    // "instance-" plus 16 hex digits needs 26 bytes with the NUL, inside file's 40.
    std::snprintf(file, sizeof file, "instance-%016llx", static_cast<unsigned long long>(hashOf(name)));
    const std::string path = dir + file;
    // sun_path must also hold the terminating NUL; an empty result makes both FindWindowWithProp
    // and SetProp fail.
    if (path.size() >= sizeof(sockaddr_un::sun_path))
        return {};
    return path;
}

} // namespace platform::instance
