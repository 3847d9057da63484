/*
 * Connects to another process's application window over a Unix-domain stream socket and trades one
 * encoded request for one reply at a time. FindWindowWithProp connects to the socket named after a
 * property, checks the peer's credentials and keeps the connection only when that property's value
 * matches, taking the window handle from the reply. Every later call goes through Exchange, and a
 * failed exchange closes the descriptor for good.
 */
#include "platform/instance/InstanceConnection.h"

#include "platform/instance/InstanceWire.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

using namespace instance;

// Any data that passes SendMessage's cbData check thus fits one frame's payload.
static_assert(TInstanceConnection::MaxCopyData == MaxPayload);

namespace {

// The property read is answered by the window's own thread: a process that does not answer it soon is not
// running (stopped, or not one of ours).
constexpr int FindTimeoutMs = 5000;

// Loops because send may take only part of the bytes; MSG_NOSIGNAL turns a vanished peer into an
// error instead of SIGPIPE, and a zero return also counts as failure.
bool writeAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Reads one reply; timeoutMs < 0 waits as long as the other side keeps the connection.
bool readReply(int fd, TReply& reply, int timeoutMs)
{
    std::string in;
    for (;;) {
        // ReplySize gives 0 until a whole header has arrived, -1 for a foreign magic or an
        // oversized length, else the full frame length; bytes past that length are ignored.
        const int64_t size = ReplySize(in);
        if (size < 0)
            return false;
        if (size > 0 && in.size() >= static_cast<size_t>(size)) {
            reply = DecodeReply(in.substr(0, static_cast<size_t>(size)));
            return true;
        }
        pollfd p { fd, POLLIN, 0 };
        // The limit applies to each wait for more bytes, not to the reply as a whole.
        const int ready = poll(&p, 1, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char buf[65536];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        in.append(buf, static_cast<size_t>(n));
    }
}

} // namespace

TInstanceConnection::TInstanceConnection(int fd)
    : m_fd(fd)
{
}

TInstanceConnection::~TInstanceConnection()
{
    if (m_fd >= 0)
        close(m_fd);
}

std::unique_ptr<TInstanceConnection> TInstanceConnection::FindWindowWithProp(const std::string& Name, intptr_t Value)
{
    const std::string path = SocketPath(Name);
    if (path.empty() || Name.size() > MaxPayload)
        return nullptr;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    // Owning the descriptor from here means every early return below closes it.
    std::unique_ptr<TInstanceConnection> connection(new TInstanceConnection(fd));
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, path.size());
    // A running instance whose places and backlog are all taken would hold the connect for ever.
    const timeval limit { FindTimeoutMs / 1000, 0 };
    const timeval none {};
    // connect on a Unix stream socket honours SO_SNDTIMEO, so it gives up after five seconds; the
    // limit is then cleared so that later requests can block while the other side's procedure
    // runs.
    if (setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0
        || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &none, sizeof none) != 0)
        return nullptr;
    // Our URLs go only to a process of our own user; and our own main thread, which waits here, could never
    // answer.
    ucred cred {};
    socklen_t length = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || cred.uid != geteuid() || cred.pid == getpid())
        return nullptr;

    TRequest request;
    request.Op = TOp::GetProp;
    request.Payload = Name;
    TReply reply;
    // The other side answers an unknown property with 0, so a matching Result shows the property
    // is set to Value there; the payload must be exactly the 8-byte handle.
    if (!writeAll(fd, EncodeRequest(request)) || !readReply(fd, reply, FindTimeoutMs) || !reply.Delivered
        || reply.Result != Value || reply.Payload.size() != sizeof(uint64_t))
        return nullptr;
    uint64_t wnd = 0;
    std::memcpy(&wnd, reply.Payload.data(), sizeof wnd);
    connection->m_window = reinterpret_cast<HWND>(static_cast<uintptr_t>(wnd));
    return connection;
}

bool TInstanceConnection::Exchange(const TRequest& request, TReply& reply)
{
    if (m_fd < 0)
        return false;
    // No time limit: the reply waits for the remote window procedure to return.
    if (writeAll(m_fd, EncodeRequest(request)) && readReply(m_fd, reply, -1))
        return true;
    // A broken connection serves nothing more.
    close(m_fd);
    // Marks the connection dead so the destructor does not close it again and later calls fail at
    // once.
    m_fd = -1;
    return false;
}

bool TInstanceConnection::EnumThreadWindows(std::vector<TWindowInfo>& Windows)
{
    Windows.clear();
    TRequest request;
    request.Op = TOp::EnumThreadWindows;
    TReply reply;
    if (!Exchange(request, reply) || !reply.Delivered)
        return false;
    const std::string& p = reply.Payload;
    size_t pos = 0;
    // Each record is an 8-byte handle, a 4-byte class-name length and a 4-byte text length,
    // followed by the two strings.
    while (pos + 16 <= p.size()) {
        uint64_t wnd;
        uint32_t classLength, textLength;
        std::memcpy(&wnd, p.data() + pos, 8);
        std::memcpy(&classLength, p.data() + pos + 8, 4);
        std::memcpy(&textLength, p.data() + pos + 12, 4);
        pos += 16;
        // The second test subtracts classLength only after the first has shown it fits, so nothing
        // wraps; with 10 bytes left, classLength 4 and textLength 7 fail since 7 > 6.
        if (classLength > p.size() - pos || textLength > p.size() - pos - classLength)
            return false;
        TWindowInfo info;
        info.Wnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(wnd));
        info.ClassName = p.substr(pos, classLength);
        info.Text = p.substr(pos + classLength, textLength);
        pos += classLength + textLength;
        Windows.push_back(std::move(info));
    }
    // Leftover bytes too short for a record header make the whole list invalid.
    return pos == p.size();
}

bool TInstanceConnection::SendMessage(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam, LRESULT* Result)
{
    TRequest request;
    request.Wnd = reinterpret_cast<uintptr_t>(Wnd);
    request.Msg = Msg;
    request.WParam = wParam;
    if (Msg == WM_COPYDATA) {
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (!cds || cds->cbData > MaxCopyData || (cds->cbData && !cds->lpData))
            return false;
        request.Op = TOp::CopyData;
        request.DwData = cds->dwData;
        if (cds->cbData)
            request.Payload.assign(static_cast<const char*>(cds->lpData), cds->cbData);
    } else {
        request.Op = TOp::SendMessage;
        request.LParam = lParam;
    }
    TReply reply;
    if (!Exchange(request, reply) || !reply.Delivered)
        return false;
    if (Result)
        *Result = static_cast<LRESULT>(reply.Result);
    return true;
}

bool TInstanceConnection::SetForegroundWindow(HWND Wnd)
{
    TRequest request;
    request.Op = TOp::SetForeground;
    request.Wnd = reinterpret_cast<uintptr_t>(Wnd);
    TReply reply;
    // True only when the window belonged to the remote thread and its SetForegroundWindow reported
    // success.
    return Exchange(request, reply) && reply.Delivered && reply.Result != 0;
}

} // namespace platform
