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
#include <utility>
#include <vector>

namespace platform {

using namespace instance;

namespace {

// A client that sends nothing, leaves a frame unfinished or takes no answer for this long is let go.
constexpr auto IdleLimit = std::chrono::seconds(10);

using Clock = std::chrono::steady_clock;

// One client. Never more than one request is read ahead: while a request is with the main thread, or its
// answer is still being written, the socket is not read, so what a client sends beyond it stays in the
// kernel's bounded buffer.
struct TConnection {
    int Fd = -1; // -1: the client went while its request was with the main thread
    std::string In; // the frame being read, never more than its header announces
    std::string Out;
    size_t OutSent = 0;
    bool Pending = false; // a request is with the main thread
    bool Answered = false; // at least one request was answered: a client of ours
    Clock::time_point LastActivity;

    [[nodiscard]] bool Reading() const { return Fd >= 0 && !Pending && OutSent == Out.size(); }
    [[nodiscard]] bool Writing() const { return Fd >= 0 && OutSent < Out.size(); }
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
    // Set by StopAnswering or the destructor: the window's thread ends and no reply is made any more.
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

// Messages a client may send with parameters of its own: the program's (WM_USER and above, registered ones
// included), whose parameters are numbers. Below WM_USER lie the system's messages, many of which carry an
// address; of those only WM_COPYDATA crosses, as a CopyData request whose structure the main thread makes.
bool byValue(uint32_t msg)
{
    return msg >= WM_USER;
}

// The window's thread: accepts, reads whole requests, answers property reads itself and hands the rest to
// the main thread, one request per connection at a time.
void serve(const std::shared_ptr<TInstanceWindow::TState>& state)
{
    using TConnections = std::map<uint64_t, TConnection>;
    TConnections connections;
    uint64_t nextId = 1;

    const auto drop = [&](TConnections::iterator it) {
        if (it->second.Fd >= 0)
            close(it->second.Fd);
        connections.erase(it);
    };

    // Writes what the socket takes now; false when the client is gone.
    const auto flush = [](TConnection& c) -> bool {
        while (c.OutSent < c.Out.size()) {
            const ssize_t n = send(c.Fd, c.Out.data() + c.OutSent, c.Out.size() - c.OutSent, MSG_NOSIGNAL);
            if (n > 0) {
                c.OutSent += static_cast<size_t>(n);
                c.LastActivity = Clock::now();
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
        c.Out.clear();
        c.OutSent = 0;
        return true;
    };

    const auto answer = [&](TConnection& c, const TReply& reply) {
        c.Answered = true;
        c.Out = EncodeReply(reply);
        c.OutSent = 0;
        return flush(c);
    };

    // A whole frame has arrived: answered here or handed to the main thread. False ends the connection.
    const auto take = [&](uint64_t id, TConnection& c) -> bool {
        TRequest request = DecodeRequest(c.In);
        std::string().swap(c.In);
        switch (request.Op) {
        case TOp::GetProp: {
            TReply reply;
            reply.Delivered = true;
            const uint64_t wnd = reinterpret_cast<uintptr_t>(state->Wnd);
            reply.Payload.assign(reinterpret_cast<const char*>(&wnd), sizeof wnd);
            {
                const std::lock_guard guard(state->Lock);
                const auto it = state->Props.find(request.Payload);
                reply.Result = it == state->Props.end() ? 0 : it->second;
            }
            return answer(c, reply);
        }
        case TOp::SendMessage:
            if (!byValue(request.Msg))
                return answer(c, TReply {});
            break;
        case TOp::EnumThreadWindows:
        case TOp::CopyData:
        case TOp::SetForeground:
            break;
        default:
            return false;
        }
        c.Pending = true;
        const std::weak_ptr<TInstanceWindow::TState> weak = state;
        // Window thread -> main thread; the reply returns through Replies and the wake pipe.
        PostToMainThread([weak, id, request = std::move(request)] {
            const auto s = weak.lock();
            if (!s)
                return;
            {
                const std::lock_guard guard(s->Lock);
                if (s->Closed)
                    return;
            }
            std::string reply = EncodeReply(handle(request));
            // The procedure may have run a modal loop in which the window went.
            const std::lock_guard guard(s->Lock);
            if (s->Closed)
                return;
            s->Replies.emplace_back(id, std::move(reply));
            s->Wake();
        });
        return true;
    };

    // Reads no further than the end of the frame under way, and takes at most one frame, so that one busy
    // client cannot keep the others waiting. False ends the connection.
    const auto receive = [&](uint64_t id, TConnection& c) -> bool {
        char buf[65536];
        while (c.Reading()) {
            size_t want = RequestHeaderSize - std::min(c.In.size(), RequestHeaderSize);
            if (want == 0)
                want = static_cast<size_t>(RequestSize(c.In)) - c.In.size();
            const ssize_t n = recv(c.Fd, buf, std::min(want, sizeof buf), 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return true;
            if (n <= 0)
                return false;
            c.In.append(buf, static_cast<size_t>(n));
            c.LastActivity = Clock::now();
            // A header that is not ours, or announces more than the cap, ends it before any payload is read.
            const int64_t size = RequestSize(c.In);
            if (size < 0)
                return false;
            if (size > 0 && c.In.size() == static_cast<size_t>(size))
                return take(id, c);
        }
        return true;
    };

    // When the table is full, the connection to let go for a new one: none that waits for the main thread;
    // first those that never had an answer, the longest quiet first.
    const auto victim = [&]() -> TConnections::iterator {
        auto best = connections.end();
        for (auto it = connections.begin(); it != connections.end(); ++it) {
            const TConnection& c = it->second;
            if (c.Pending)
                continue;
            if (best == connections.end() || c.Answered < best->second.Answered
                || (c.Answered == best->second.Answered && c.LastActivity < best->second.LastActivity))
                best = it;
        }
        return best;
    };

    for (;;) {
        int listenFd;
        std::deque<std::pair<uint64_t, std::string>> replies;
        {
            const std::lock_guard guard(state->Lock);
            if (state->Closed)
                break;
            listenFd = state->Listen;
            replies.swap(state->Replies);
        }
        for (auto& [id, reply] : replies) {
            const auto it = connections.find(id);
            if (it == connections.end())
                continue;
            TConnection& c = it->second;
            c.Pending = false;
            if (c.Fd < 0) {
                connections.erase(it);
                continue;
            }
            c.Answered = true;
            c.Out = std::move(reply);
            c.OutSent = 0;
            c.LastActivity = Clock::now();
            if (!flush(c))
                drop(it);
        }

        const auto now = Clock::now();
        for (auto it = connections.begin(); it != connections.end();) {
            const auto next = std::next(it);
            if (!it->second.Pending && now - it->second.LastActivity > IdleLimit)
                drop(it);
            it = next;
        }

        std::vector<pollfd> fds;
        std::vector<uint64_t> ids;
        fds.push_back(pollfd { state->WakeRead, POLLIN, 0 });
        // With every place taken by a client that waits for its answer, new clients wait in the backlog.
        const bool room = connections.size() < MaxConnections || victim() != connections.end();
        if (listenFd >= 0 && room)
            fds.push_back(pollfd { listenFd, POLLIN, 0 });
        const size_t firstConnection = fds.size();
        for (const auto& [id, c] : connections) {
            if (c.Fd < 0)
                continue;
            // A client whose request waits is not read; poll still reports its hang-up.
            const short events = c.Reading() ? POLLIN : c.Writing() ? POLLOUT : 0;
            fds.push_back(pollfd { c.Fd, events, 0 });
            ids.push_back(id);
        }

        if (poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR)
            break;

        if (fds[0].revents & POLLIN) {
            char buf[64];
            while (read(state->WakeRead, buf, sizeof buf) > 0) { }
        }
        if (firstConnection > 1 && (fds[1].revents & POLLIN)) {
            for (;;) {
                const auto make = connections.size() < MaxConnections ? connections.end() : victim();
                if (connections.size() >= MaxConnections && make == connections.end())
                    break;
                const int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd < 0)
                    break;
                if (!samePeerUser(fd)) {
                    close(fd);
                    continue;
                }
                if (make != connections.end())
                    drop(make);
                TConnection c;
                c.Fd = fd;
                c.LastActivity = Clock::now();
                connections.emplace(nextId++, std::move(c));
            }
        }
        for (size_t i = firstConnection; i < fds.size(); ++i) {
            const auto it = connections.find(ids[i - firstConnection]);
            // Let go for a newer client meanwhile.
            if (it == connections.end() || fds[i].revents == 0)
                continue;
            TConnection& c = it->second;
            bool ok = true;
            if (c.Pending) {
                // Gone while its request waits: its place stays taken until the answer is made, so that the
                // main thread never holds more requests than there are places.
                if (fds[i].revents & (POLLHUP | POLLERR | POLLNVAL)) {
                    close(c.Fd);
                    c.Fd = -1;
                }
            } else if (c.Writing()) {
                ok = flush(c);
            } else {
                ok = receive(it->first, c);
            }
            if (!ok)
                drop(it);
        }
    }
    for (auto& [id, c] : connections)
        if (c.Fd >= 0)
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
    StopAnswering();
    if (m_state->WakeRead >= 0)
        close(m_state->WakeRead);
    if (m_state->WakeWrite >= 0)
        close(m_state->WakeWrite);
    DestroyThreadWindow(m_wnd);
}

void TInstanceWindow::StopAnswering()
{
    int listenFd;
    {
        const std::lock_guard guard(m_state->Lock);
        m_state->Closed = true;
        m_state->Replies.clear();
        listenFd = std::exchange(m_state->Listen, -1);
    }
    // The thread closes every client's connection as it ends.
    if (m_thread.joinable()) {
        m_state->Wake();
        m_thread.join();
    }
    if (listenFd >= 0) {
        close(listenFd);
        // Another instance may have replaced our socket since; only our own file goes.
        struct stat st { };
        if (stat(m_state->SocketPath.c_str(), &st) == 0 && st.st_dev == m_state->SocketDev
            && st.st_ino == m_state->SocketIno)
            unlink(m_state->SocketPath.c_str());
    }
}

bool TInstanceWindow::SetProp(const std::string& Name, intptr_t Value)
{
    {
        const std::lock_guard guard(m_state->Lock);
        m_state->Props[Name] = Value;
        if (m_state->Listen >= 0)
            return true;
        if (m_state->Closed)
            return false;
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
    if (chmod(path.c_str(), 0600) != 0 || listen(fd, static_cast<int>(MaxConnections)) != 0
        || stat(path.c_str(), &st) != 0) {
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
