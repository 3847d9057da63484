#pragma once
// Inside the instance area only: the socket's place and the frames both sides exchange. Every frame is a fixed
// header followed by a payload whose length the header gives; a payload above MaxPayload ends the connection.

#include <cstdint>
#include <string>

namespace platform::instance {

constexpr uint32_t Magic = 0x31494456; // "VDI1"
constexpr uint32_t MaxPayload = 4u << 20;
// Clients the window serves at once; as many more wait in the listening socket's backlog.
constexpr size_t MaxConnections = 16;

enum class TOp : uint32_t {
    GetProp = 1, // payload: the property name; result: its value, 0 when not set
    EnumThreadWindows = 2, // result: the count; payload: the windows
    SendMessage = 3, // result: the procedure's result
    CopyData = 4, // WM_COPYDATA; payload: lpData
    SetForeground = 5, // result: 1 when it came to the front
};

struct TRequest {
    TOp Op = TOp::GetProp;
    uint64_t Wnd = 0;
    uint32_t Msg = 0;
    uint64_t WParam = 0;
    int64_t LParam = 0;
    uint64_t DwData = 0;
    std::string Payload;
};

struct TReply {
    bool Delivered = false; // false: no such window
    int64_t Result = 0;
    std::string Payload;
};

constexpr size_t RequestHeaderSize = 4 + 4 + 8 + 4 + 8 + 8 + 8 + 4;
constexpr size_t ReplyHeaderSize = 4 + 4 + 8 + 4;

std::string EncodeRequest(const TRequest& r);
// Bytes of the request whose header starts `buffer`: 0 while the header is incomplete, -1 when the header is
// not one of ours or announces more than MaxPayload.
int64_t RequestSize(const std::string& buffer);
// Decodes a request of RequestSize bytes.
TRequest DecodeRequest(const std::string& frame);

std::string EncodeReply(const TReply& r);
int64_t ReplySize(const std::string& buffer);
TReply DecodeReply(const std::string& frame);

// The socket of the window whose property carries `name`, in UserRuntimeDir(); empty when that folder cannot
// be had or the path would not fit a socket address.
std::string SocketPath(const std::string& name);

} // namespace platform::instance
