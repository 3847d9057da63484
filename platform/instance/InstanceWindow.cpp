#include "platform/instance/InstanceWindow.h"

#include "platform/dispatch/Dispatcher.h"
#include "platform/instance/InstanceWire.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace platform {

using namespace instance;

namespace {

constexpr size_t MaxConnections = 16;
// A client that leaves a frame unfinished, or sends nothing, for this long is let go.
constexpr auto IdleLimit = std::chrono::seconds(10);

using Clock = std::chrono::steady_clock;

struct TConnection {
    int Fd = -1;
    std::string In;
    std::string Out;
    bool Pending = false; // a request is with the main thread
    Clock::time_point LastActivity;
};

std::string windowList(const std::vector<TWindowInfo>& windows)
{
    std::string out;
    for (const TWindowInfo& w : windows) {
        const uint64_t wnd = reinterpret_cast<uintptr_t>(w.Wnd);
        const uint32_t classLength = static_cast<uint32_t>(w.ClassName.size());
        const uint32_t textLength = static_cast<uint32_t>(w.Text.size());
        out.append(reinterpret_cast<const char*>(&wnd), sizeof wnd);
        out.append(reinterpret_cast<const char*>(&classLength), sizeof classLength);
        out.append(reinterpret_cast<const char*>(&textLength), sizeof textLength);
        out += w.ClassName + w.Text;
    }
    return out;
}

// Main thread: what a request does to this thread's windows.
TReply handle(const TRequest& request)
{
    TReply reply;
    const HWND wnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(request.Wnd));
    switch (request.Op) {
    case TOp::EnumThreadWindows: {
        const std::vector<TWindowInfo> windows = ThreadWindows();
        reply.Delivered = true;
        reply.Payload = windowList(windows);
        reply.Result = static_cast<int64_t>(windows.size());
        break;
    }
    case TOp::SendMessage:
        if ((reply.Delivered = IsThreadWindow(wnd)))
            reply.Result = SendMessageA(wnd, request.Msg, request.WParam, request.LParam);
        break;
    case TOp::CopyData:
        if ((reply.Delivered = IsThreadWindow(wnd))) {
            std::string data = request.Payload;
            COPYDATASTRUCT cds { static_cast<ULONG_PTR>(request.DwData), static_cast<DWORD>(data.size()),
                data.empty() ? nullptr : data.data() };
            reply.Result = SendMessageA(wnd, WM_COPYDATA, request.WParam, reinterpret_cast<LPARAM>(&cds));
        }
        break;
    case TOp::SetForeground:
        reply.Delivered = IsThreadWindow(wnd);
        reply.Result = reply.Delivered && SetForegroundWindow(wnd) ? 1 : 0;
        break;
    default:
        break;
    }
    return reply;
}

bool samePeerUser(int fd)
{
    ucred cred {};
    socklen_t length = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && cred.uid == geteuid();
}

} // namespace

struct TInstanceWindow::TState {
    mutable std::mutex Lock;
    std::map<std::string, intptr_t> Props;
    HWND Wnd = nullptr;
    // Replies the main thread has made, by connection id, for the window's thread to send.
    std::deque<std::pair<uint64_t, std::string>> Replies;
    bool Closed = false;
    int WakeRead = -1;
    int WakeWrite = -1;
    // The listening socket, made by the first SetProp.
    int Listen = -1;
    std::string SocketPath;
    dev_t SocketDev = 0;
    ino_t SocketIno = 0;

    void Wake() const
    {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = write(WakeWrite, &byte, 1);
    }
};

namespace {

// The window's thread: accepts, reads whole requests, answers property reads itself and hands the rest to
// the main thread, one request per connection at a time.
void serve(const std::shared_ptr<TInstanceWindow::TState>& state)
{
    std::map<uint64_t, TConnection> connections;
    uint64_t nextId = 1;

    auto process = [&](uint64_t id, TConnection& c) -> bool {
        while (!c.Pending) {
            const int64_t size = RequestSize(c.In);
            if (size < 0)
                return false;
            if (size == 0 || c.In.size() < static_cast<size_t>(size))
                return true;
            const TRequest request = DecodeRequest(c.In.substr(0, static_cast<size_t>(size)));
            c.In.erase(0, static_cast<size_t>(size));
            if (request.Op == TOp::GetProp) {
                TReply reply;
                reply.Delivered = true;
                const uint64_t wnd = reinterpret_cast<uintptr_t>(state->Wnd);
                reply.Payload.assign(reinterpret_cast<const char*>(&wnd), sizeof wnd);
                {
                    const std::lock_guard guard(state->Lock);
                    const auto it = state->Props.find(request.Payload);
                    reply.Result = it == state->Props.end() ? 0 : it->second;
                }
                c.Out += EncodeReply(reply);
                continue;
            }
            c.Pending = true;
            const std::weak_ptr<TInstanceWindow::TState> weak = state;
            // Window thread -> main thread; the reply returns through Replies and the wake pipe.
            PostToMainThread([weak, id, request] {
                const auto s = weak.lock();
                if (!s)
                    return;
                {
                    const std::lock_guard guard(s->Lock);
                    if (s->Closed)
                        return;
                }
                const std::string reply = EncodeReply(handle(request));
                // The procedure may have run a modal loop in which the window went.
                const std::lock_guard guard(s->Lock);
                if (s->Closed)
                    return;
                s->Replies.emplace_back(id, reply);
                s->Wake();
            });
        }
        return true;
    };

    for (;;) {
        int listenFd;
        {
            const std::lock_guard guard(state->Lock);
            if (state->Closed)
                break;
            listenFd = state->Listen;
            for (auto& [id, reply] : state->Replies) {
                const auto it = connections.find(id);
                if (it != connections.end()) {
                    it->second.Out += reply;
                    it->second.Pending = false;
                    it->second.LastActivity = Clock::now();
                }
            }
            state->Replies.clear();
        }

        std::vector<uint64_t> dropped;
        for (auto& [id, c] : connections)
            if (!process(id, c))
                dropped.push_back(id);

        std::vector<pollfd> fds;
        std::vector<uint64_t> ids;
        fds.push_back(pollfd { state->WakeRead, POLLIN, 0 });
        if (listenFd >= 0)
            fds.push_back(pollfd { listenFd, POLLIN, 0 });
        const size_t firstConnection = fds.size();
        const auto now = Clock::now();
        for (auto& [id, c] : connections) {
            if (std::find(dropped.begin(), dropped.end(), id) != dropped.end())
                continue;
            if (!c.Pending && c.Out.empty() && now - c.LastActivity > IdleLimit) {
                dropped.push_back(id);
                continue;
            }
            fds.push_back(pollfd { c.Fd, static_cast<short>(POLLIN | (c.Out.empty() ? 0 : POLLOUT)), 0 });
            ids.push_back(id);
        }
        for (uint64_t id : dropped) {
            close(connections[id].Fd);
            connections.erase(id);
        }

        if (poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR)
            break;

        if (fds[0].revents & POLLIN) {
            char buf[64];
            while (read(state->WakeRead, buf, sizeof buf) > 0) { }
        }
        if (listenFd >= 0 && (fds[1].revents & POLLIN)) {
            for (;;) {
                const int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd < 0)
                    break;
                if (connections.size() >= MaxConnections || !samePeerUser(fd)) {
                    close(fd);
                    continue;
                }
                TConnection c;
                c.Fd = fd;
                c.LastActivity = Clock::now();
                connections.emplace(nextId++, std::move(c));
            }
        }
        for (size_t i = firstConnection; i < fds.size(); ++i) {
            const uint64_t id = ids[i - firstConnection];
            TConnection& c = connections[id];
            bool ok = true;
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                char buf[65536];
                for (;;) {
                    const ssize_t n = recv(c.Fd, buf, sizeof buf, 0);
                    if (n > 0) {
                        c.In.append(buf, static_cast<size_t>(n));
                        c.LastActivity = Clock::now();
                        // One request (with its cap) at a time; what a client sends beyond that waits.
                        if (c.In.size() > MaxPayload + RequestHeaderSize)
                            break;
                        continue;
                    }
                    if (n == 0 || (errno != EAGAIN && errno != EINTR))
                        ok = false;
                    break;
                }
            }
            if (ok && !c.Out.empty() && (fds[i].revents & POLLOUT)) {
                const ssize_t n = send(c.Fd, c.Out.data(), c.Out.size(), MSG_NOSIGNAL);
                if (n > 0)
                    c.Out.erase(0, static_cast<size_t>(n));
                else if (n < 0 && errno != EAGAIN && errno != EINTR)
                    ok = false;
            }
            if (!ok) {
                close(c.Fd);
                connections.erase(id);
            }
        }
    }
    for (auto& [id, c] : connections)
        close(c.Fd);
}

} // namespace

TInstanceWindow::TInstanceWindow(const std::string& Text)
    : m_state(std::make_shared<TState>())
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) == 0) {
        m_state->WakeRead = pipeFds[0];
        m_state->WakeWrite = pipeFds[1];
    }
    m_wnd = CreateThreadWindow("TApplication", Text, nullptr);
    m_state->Wnd = m_wnd;
}

TInstanceWindow::~TInstanceWindow()
{
    {
        const std::lock_guard guard(m_state->Lock);
        m_state->Closed = true;
    }
    if (m_thread.joinable()) {
        m_state->Wake();
        m_thread.join();
    }
    if (m_state->Listen >= 0) {
        close(m_state->Listen);
        // Another instance may have replaced our socket since; only our own file goes.
        struct stat st { };
        if (stat(m_state->SocketPath.c_str(), &st) == 0 && st.st_dev == m_state->SocketDev
            && st.st_ino == m_state->SocketIno)
            unlink(m_state->SocketPath.c_str());
    }
    if (m_state->WakeRead >= 0)
        close(m_state->WakeRead);
    if (m_state->WakeWrite >= 0)
        close(m_state->WakeWrite);
    DestroyThreadWindow(m_wnd);
}

bool TInstanceWindow::SetProp(const std::string& Name, intptr_t Value)
{
    {
        const std::lock_guard guard(m_state->Lock);
        m_state->Props[Name] = Value;
        if (m_state->Listen >= 0)
            return true;
    }
    const std::string path = SocketPath(Name);
    if (path.empty() || m_state->WakeRead < 0)
        return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, path.size());
    // A socket file left by an instance that crashed: the caller holds the name now.
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return false;
    }
    struct stat st { };
    if (chmod(path.c_str(), 0600) != 0 || listen(fd, 16) != 0 || stat(path.c_str(), &st) != 0) {
        close(fd);
        unlink(path.c_str());
        return false;
    }
    {
        const std::lock_guard guard(m_state->Lock);
        m_state->Listen = fd;
        m_state->SocketPath = path;
        m_state->SocketDev = st.st_dev;
        m_state->SocketIno = st.st_ino;
    }
    m_thread = std::thread([state = m_state] { serve(state); });
    return true;
}

intptr_t TInstanceWindow::GetProp(const std::string& Name) const
{
    const std::lock_guard guard(m_state->Lock);
    const auto it = m_state->Props.find(Name);
    return it == m_state->Props.end() ? 0 : it->second;
}

} // namespace platform
