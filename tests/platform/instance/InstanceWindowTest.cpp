// The running instance's application window as a second process reaches it: the property, the thread's
// windows, messages with and without data, the bring-to-front, and the clients the window must not serve.

#include "platform/instance/InstanceWindow.h"
#include "platform/instance/InstanceConnection.h"
#include "platform/instance/InstanceWire.h"
#include "tests/common/TempDir.h"
#include "tests/common/TestDispatcher.h"
#include "tests/common/UnixSocket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string Name = "-opt-vumble";

struct TReceived {
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    ULONG_PTR DwData = 0;
    DWORD CbData = 0;
    std::string Data;
    bool DataPointerNull = false;
    bool OnMainThread = false;
};

class InstanceWindowTest : public ::testing::Test {
protected:
    InstanceWindowTest()
    {
        setenv("XDG_RUNTIME_DIR", m_dir.Path().c_str(), 1);
        m_mainThread = std::this_thread::get_id();
    }
    ~InstanceWindowTest() override
    {
        for (HWND w : m_windows)
            platform::DestroyThreadWindow(w);
        unsetenv("XDG_RUNTIME_DIR");
    }

    // A window of the main thread that records what it receives and answers `result`.
    HWND AddWindow(const std::string& className, const std::string& text, LRESULT result, bool foreground = false)
    {
        const HWND wnd = platform::CreateThreadWindow(
            className, text,
            [this, result](HWND, UINT Msg, WPARAM wParam, LPARAM lParam) {
                TReceived r;
                r.Msg = Msg;
                r.WParam = wParam;
                r.LParam = lParam;
                r.OnMainThread = std::this_thread::get_id() == m_mainThread;
                if (Msg == WM_COPYDATA) {
                    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
                    r.DwData = cds->dwData;
                    r.CbData = cds->cbData;
                    r.DataPointerNull = cds->lpData == nullptr;
                    if (cds->lpData)
                        r.Data.assign(static_cast<const char*>(cds->lpData), cds->cbData);
                }
                m_received.push_back(r);
                if (m_whileHandling) {
                    const auto whileHandling = std::move(m_whileHandling);
                    m_whileHandling = nullptr;
                    whileHandling();
                }
                return result;
            },
            foreground ? std::function<void()>([this] { ++m_foreground; }) : std::function<void()>());
        m_windows.push_back(wnd);
        return wnd;
    }

    // Runs `body` in a second process while this thread serves the window; the child's failed expectations
    // fail the test.
    void RunSecondProcess(const std::function<void()>& body, bool otherUser = false)
    {
        std::fflush(stdout);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (otherUser) {
                constexpr uid_t nobody = 65534;
                if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)
                    _exit(3);
            }
            body();
            std::fflush(stdout);
            _exit(::testing::Test::HasFailure() ? 1 : 0);
        }
        int status = 0;
        const bool ended = m_dispatcher.PumpUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 30s);
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "second process: " << status;
    }

    [[nodiscard]] std::string SocketFile() const { return platform::instance::SocketPath(Name); }

    // A second start as the program makes it, start to end; the window `main` must receive its text.
    void ExpectARealHandOver(HWND main)
    {
        const std::string text("http://www.nicovideo.jp/watch/sm9\r\n\0", 35);
        const size_t before = m_received.size();
        RunSecondProcess([&] {
            const auto connection = platform::TInstanceConnection::FindWindowWithProp(Name, 9999);
            ASSERT_NE(connection, nullptr);
            std::vector<platform::TWindowInfo> windows;
            ASSERT_TRUE(connection->EnumThreadWindows(windows));
            COPYDATASTRUCT cds { 0, static_cast<DWORD>(text.size()), const_cast<char*>(text.data()) };
            EXPECT_TRUE(connection->SendMessage(
                main, WM_COPYDATA, reinterpret_cast<WPARAM>(main), reinterpret_cast<LPARAM>(&cds)));
            EXPECT_TRUE(connection->SetForegroundWindow(main));
        });
        ASSERT_EQ(m_received.size(), before + 1);
        EXPECT_EQ(m_received.back().Msg, WM_COPYDATA);
        EXPECT_EQ(m_received.back().Data, text);
    }

    TTempDir m_dir;
    TTestDispatcher m_dispatcher;
    std::thread::id m_mainThread;
    std::vector<HWND> m_windows;
    std::vector<TReceived> m_received;
    std::function<void()> m_whileHandling;
    int m_foreground = 0;
};

// Whether the other side closed the connection (rather than answering) within the time.
bool ClosedWithoutAnswer(int fd, int timeoutMs)
{
    pollfd p { fd, POLLIN, 0 };
    if (poll(&p, 1, timeoutMs) != 1)
        return false;
    char byte;
    return recv(fd, &byte, 1, 0) <= 0;
}

bool Readable(int fd)
{
    pollfd p { fd, POLLIN, 0 };
    return poll(&p, 1, 0) == 1;
}

bool SendAll(int fd, const std::string& bytes)
{
    return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// One reply read within the time, and not a byte of the next; false when none came.
bool ReadReply(int fd, platform::instance::TReply& reply, int timeoutMs)
{
    using platform::instance::ReplyHeaderSize;
    std::string in;
    for (;;) {
        const int64_t size = platform::instance::ReplySize(in);
        if (size < 0)
            return false;
        if (size > 0 && in.size() == static_cast<size_t>(size)) {
            reply = platform::instance::DecodeReply(in);
            return true;
        }
        pollfd p { fd, POLLIN, 0 };
        if (poll(&p, 1, timeoutMs) != 1)
            return false;
        char buf[4096];
        const size_t want = size > 0 ? static_cast<size_t>(size) - in.size() : ReplyHeaderSize - in.size();
        const ssize_t n = recv(fd, buf, std::min(want, sizeof buf), 0);
        if (n <= 0)
            return false;
        in.append(buf, static_cast<size_t>(n));
    }
}

std::string Frame(
    platform::instance::TOp op, uint64_t wnd = 0, uint32_t msg = 0, int64_t lParam = 0, const std::string& payload = {})
{
    platform::instance::TRequest request;
    request.Op = op;
    request.Wnd = wnd;
    request.Msg = msg;
    request.LParam = lParam;
    request.Payload = payload;
    return platform::instance::EncodeRequest(request);
}

std::string PropertyRead()
{
    return Frame(platform::instance::TOp::GetProp, 0, 0, 0, Name);
}

TEST(ThreadWindowsTest, WindowsMessagesAndMessageNumbers)
{
    int calls = 0;
    const HWND a = platform::CreateThreadWindow("ClassA", "Text A", [&](HWND w, UINT msg, WPARAM wp, LPARAM lp) {
        ++calls;
        return static_cast<LRESULT>(msg + wp + lp);
    });
    const HWND b = platform::CreateThreadWindow("ClassB", "Text B", nullptr);
    ASSERT_NE(a, b);
    const auto windows = platform::ThreadWindows();
    ASSERT_GE(windows.size(), 2u);
    EXPECT_EQ(windows[windows.size() - 2].Wnd, a);
    EXPECT_EQ(windows.back().ClassName, "ClassB");
    EXPECT_EQ(windows.back().Text, "Text B");

    EXPECT_EQ(platform::SendMessageA(a, 0x8500, 2, 3), 0x8505);
    EXPECT_EQ(platform::SendMessageA(b, 0x8500, 2, 3), 0);
    EXPECT_FALSE(platform::SetForegroundWindow(a));
    EXPECT_TRUE(platform::DestroyThreadWindow(a));
    EXPECT_FALSE(platform::DestroyThreadWindow(a));
    EXPECT_FALSE(platform::IsThreadWindow(a));
    EXPECT_EQ(platform::SendMessageA(a, 0x8500, 2, 3), 0);
    EXPECT_EQ(calls, 1);
    platform::DestroyThreadWindow(b);

    const UINT taskbar = platform::RegisterWindowMessageA("TaskbarCreated");
    EXPECT_GE(taskbar, 0xC000u);
    EXPECT_EQ(platform::RegisterWindowMessageA("TaskbarCreated"), taskbar);
    EXPECT_NE(platform::RegisterWindowMessageA("Other"), taskbar);
    EXPECT_EQ(platform::RegisterWindowMessageA(""), 0u);
}

TEST_F(InstanceWindowTest, AnotherProcessFindsTheWindowAndSendsItsMessages)
{
    platform::TInstanceWindow app("VumbleDownloader");
    const HWND main = AddWindow("TMainWnd", "VumbleDownloader", 1234, true);
    const HWND tray = AddWindow("TPUtilWindow", "KvTrayIcon", 0);
    ASSERT_TRUE(app.SetProp(Name, 9999));
    EXPECT_EQ(app.GetProp(Name), 9999);
    EXPECT_EQ(fs::status(SocketFile()).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);

    const std::string data("line one\r\nzwei\0", 15);
    RunSecondProcess([&] {
        EXPECT_EQ(platform::TInstanceConnection::FindWindowWithProp(Name, 1), nullptr);
        EXPECT_EQ(platform::TInstanceConnection::FindWindowWithProp("-other", 9999), nullptr);
        const auto connection = platform::TInstanceConnection::FindWindowWithProp(Name, 9999);
        ASSERT_NE(connection, nullptr);
        EXPECT_EQ(connection->Window(), app.Handle());

        std::vector<platform::TWindowInfo> windows;
        ASSERT_TRUE(connection->EnumThreadWindows(windows));
        ASSERT_EQ(windows.size(), 3u);
        EXPECT_EQ(windows[0].Wnd, app.Handle());
        EXPECT_EQ(windows[0].ClassName, "TApplication");
        EXPECT_EQ(windows[1].Wnd, main);
        EXPECT_EQ(windows[1].ClassName, "TMainWnd");
        EXPECT_EQ(windows[2].Text, "KvTrayIcon");

        COPYDATASTRUCT cds { 0, static_cast<DWORD>(data.size()), const_cast<char*>(data.data()) };
        LRESULT result = 0;
        EXPECT_TRUE(connection->SendMessage(
            main, WM_COPYDATA, reinterpret_cast<WPARAM>(main), reinterpret_cast<LPARAM>(&cds), &result));
        EXPECT_EQ(result, 1234);
        COPYDATASTRUCT empty { 7, 0, nullptr };
        EXPECT_TRUE(connection->SendMessage(main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&empty)));
        EXPECT_TRUE(connection->SendMessage(tray, 0x8500, reinterpret_cast<WPARAM>(tray), WM_LBUTTONUP, &result));
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(connection->SetForegroundWindow(main));
        EXPECT_FALSE(connection->SetForegroundWindow(tray));

        // No such window; data above the cap is not sent; the connection serves on.
        EXPECT_FALSE(connection->SendMessage(reinterpret_cast<HWND>(0x7777), 0x8500, 0, 0));
        std::string big(platform::instance::MaxPayload + 1, 'x');
        COPYDATASTRUCT tooBig { 0, static_cast<DWORD>(big.size()), big.data() };
        EXPECT_FALSE(connection->SendMessage(main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&tooBig)));
        EXPECT_TRUE(connection->SetForegroundWindow(main));
    });

    ASSERT_EQ(m_received.size(), 3u);
    EXPECT_EQ(m_received[0].Msg, WM_COPYDATA);
    EXPECT_EQ(m_received[0].WParam, reinterpret_cast<WPARAM>(main));
    EXPECT_EQ(m_received[0].DwData, 0u);
    EXPECT_EQ(m_received[0].CbData, data.size());
    EXPECT_EQ(m_received[0].Data, data);
    EXPECT_EQ(m_received[1].DwData, 7u);
    EXPECT_EQ(m_received[1].CbData, 0u);
    EXPECT_TRUE(m_received[1].DataPointerNull);
    EXPECT_EQ(m_received[2].Msg, 0x8500u);
    EXPECT_EQ(m_received[2].WParam, reinterpret_cast<WPARAM>(tray));
    EXPECT_EQ(m_received[2].LParam, WM_LBUTTONUP);
    for (const TReceived& r : m_received)
        EXPECT_TRUE(r.OnMainThread);
    EXPECT_EQ(m_foreground, 2);
}

TEST_F(InstanceWindowTest, TheAnswerWaitsForTheProcedureWhileOthersAreServed)
{
    platform::TInstanceWindow app("VumbleDownloader");
    const HWND main = AddWindow("TMainWnd", "VumbleDownloader", 55);
    ASSERT_TRUE(app.SetProp(Name, 9999));

    // The procedure runs a modal loop of its own, as a message box does; the window serves a silent client,
    // a broken one and a property read meanwhile.
    bool othersServed = false;
    m_whileHandling = [&] {
        const int silent = ConnectUnixSocket(SocketFile());
        ASSERT_GE(silent, 0);
        const std::string half = platform::instance::EncodeRequest({}).substr(0, 10);
        ASSERT_EQ(send(silent, half.data(), half.size(), 0), static_cast<ssize_t>(half.size()));

        const int oversized = ConnectUnixSocket(SocketFile());
        platform::instance::TRequest request;
        request.Op = platform::instance::TOp::CopyData;
        std::string frame = platform::instance::EncodeRequest(request);
        const uint32_t tooLong = platform::instance::MaxPayload + 1;
        std::memcpy(frame.data() + platform::instance::RequestHeaderSize - 4, &tooLong, 4);
        send(oversized, frame.data(), frame.size(), 0);
        const int foreign = ConnectUnixSocket(SocketFile());
        const std::string notOurs = "GET / HTTP/1.1\r\n" + std::string(64, 'x');
        send(foreign, notOurs.data(), notOurs.size(), 0);

        m_dispatcher.PumpFor(100ms);
        EXPECT_TRUE(ClosedWithoutAnswer(oversized, 5000));
        EXPECT_TRUE(ClosedWithoutAnswer(foreign, 5000));
        RunSecondProcess([&] { EXPECT_NE(platform::TInstanceConnection::FindWindowWithProp(Name, 9999), nullptr); });
        close(oversized);
        close(foreign);
        close(silent);
        othersServed = true;
    };
    RunSecondProcess([&] {
        const auto connection = platform::TInstanceConnection::FindWindowWithProp(Name, 9999);
        ASSERT_NE(connection, nullptr);
        LRESULT result = 0;
        EXPECT_TRUE(connection->SendMessage(main, WM_USER, 1, 2, &result));
        EXPECT_EQ(result, 55);
    });
    EXPECT_TRUE(othersServed);
    EXPECT_EQ(m_received.size(), 1u);
}

TEST_F(InstanceWindowTest, ASocketLeftByAnInstanceThatEndedIsReplaced)
{
    // A crashed instance leaves its socket file behind, with nobody listening.
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        SocketFile().copy(address.sun_path, SocketFile().size());
        ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        close(fd);
    }
    ASSERT_TRUE(fs::exists(SocketFile()));
    RunSecondProcess([&] { EXPECT_EQ(platform::TInstanceConnection::FindWindowWithProp(Name, 9999), nullptr); });

    auto first = std::make_unique<platform::TInstanceWindow>("VumbleDownloader");
    ASSERT_TRUE(first->SetProp(Name, 9999));
    RunSecondProcess([&] { EXPECT_NE(platform::TInstanceConnection::FindWindowWithProp(Name, 9999), nullptr); });

    // A newer instance took the name over before the older one went: the older one leaves the newer's socket.
    platform::TInstanceWindow second("VumbleDownloader");
    ASSERT_TRUE(second.SetProp(Name, 9999));
    first.reset();
    ASSERT_TRUE(fs::exists(SocketFile()));
    const HWND secondHandle = second.Handle();
    RunSecondProcess([&] {
        const auto connection = platform::TInstanceConnection::FindWindowWithProp(Name, 9999);
        ASSERT_NE(connection, nullptr);
        EXPECT_EQ(connection->Window(), secondHandle);
    });
}

TEST_F(InstanceWindowTest, TheSocketGoesWithTheWindow)
{
    {
        platform::TInstanceWindow app("VumbleDownloader");
        ASSERT_TRUE(app.SetProp(Name, 9999));
        EXPECT_TRUE(fs::exists(SocketFile()));
    }
    EXPECT_FALSE(fs::exists(SocketFile()));
    RunSecondProcess([&] { EXPECT_EQ(platform::TInstanceConnection::FindWindowWithProp(Name, 9999), nullptr); });
}

TEST_F(InstanceWindowTest, AWindowThatStopsAnsweringAnswersNothingMoreAndIsFoundNoMore)
{
    platform::TInstanceWindow app("VumbleDownloader");
    const HWND main = AddWindow("TMainWnd", "VumbleDownloader", 1, true);
    ASSERT_TRUE(app.SetProp(Name, 9999));
    const uint64_t mainWnd = reinterpret_cast<uintptr_t>(main);
    // A client that has asked nothing yet, and one whose request waits for the main thread when the window
    // stops.
    const int quiet = ConnectUnixSocket(SocketFile());
    ASSERT_GE(quiet, 0);
    const int waiting = ConnectUnixSocket(SocketFile());
    ASSERT_GE(waiting, 0);
    ASSERT_TRUE(SendAll(waiting, Frame(platform::instance::TOp::CopyData, mainWnd, WM_COPYDATA, 0, "waits")));
    std::this_thread::sleep_for(200ms);

    app.StopAnswering();
    m_dispatcher.PumpFor(100ms);
    EXPECT_TRUE(m_received.empty());
    EXPECT_TRUE(ClosedWithoutAnswer(waiting, 5000));
    EXPECT_TRUE(ClosedWithoutAnswer(quiet, 5000));
    close(quiet);
    close(waiting);
    EXPECT_FALSE(fs::exists(SocketFile()));
    RunSecondProcess([&] { EXPECT_EQ(platform::TInstanceConnection::FindWindowWithProp(Name, 9999), nullptr); });
    // For good; the property itself stays.
    EXPECT_FALSE(app.SetProp(Name, 9999));
    EXPECT_FALSE(fs::exists(SocketFile()));
    EXPECT_EQ(app.GetProp(Name), 9999);
}

TEST_F(InstanceWindowTest, AWindowThatStopsAnsweringWhileItHandlesAHandOverLeavesItUnanswered)
{
    platform::TInstanceWindow app("VumbleDownloader");
    const HWND main = AddWindow("TMainWnd", "VumbleDownloader", 1, true);
    ASSERT_TRUE(app.SetProp(Name, 9999));
    m_whileHandling = [&] { app.StopAnswering(); };
    RunSecondProcess([&] {
        const auto connection = platform::TInstanceConnection::FindWindowWithProp(Name, 9999);
        ASSERT_NE(connection, nullptr);
        const std::string text("line\r\n\0", 7);
        COPYDATASTRUCT cds { 0, static_cast<DWORD>(text.size()), const_cast<char*>(text.data()) };
        EXPECT_FALSE(connection->SendMessage(main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
        EXPECT_EQ(platform::TInstanceConnection::FindWindowWithProp(Name, 9999), nullptr);
    });
    EXPECT_EQ(m_received.size(), 1u);
    EXPECT_FALSE(fs::exists(SocketFile()));
}

TEST_F(InstanceWindowTest, AClientOfAnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run a client as another user";
    platform::TInstanceWindow app("VumbleDownloader");
    AddWindow("TMainWnd", "VumbleDownloader", 1);
    ASSERT_TRUE(app.SetProp(Name, 9999));
    // Open the way to the socket, which the folder's mode alone would otherwise refuse, to reach the
    // window's own check of the peer.
    const std::string socketFile = SocketFile();
    fs::permissions(m_dir.Path(), fs::perms::owner_all | fs::perms::others_exec);
    fs::permissions(fs::path(socketFile).parent_path(), fs::perms::owner_all | fs::perms::others_exec);
    fs::permissions(socketFile, fs::perms::all);

    RunSecondProcess(
        [&] {
            const int fd = ConnectUnixSocket(socketFile);
            ASSERT_GE(fd, 0);
            platform::instance::TRequest request;
            request.Op = platform::instance::TOp::GetProp;
            request.Payload = Name;
            const std::string frame = platform::instance::EncodeRequest(request);
            send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
            EXPECT_TRUE(ClosedWithoutAnswer(fd, 5000));
            close(fd);
        },
        true);
    EXPECT_TRUE(m_received.empty());
}

} // namespace

namespace {

enum class TAnswer {
    Refused, // a reply that delivered nothing; the connection serves on
    Closed, // closed without a reply
    Nothing, // neither: the client is kept, or let go for a newer one
};

struct THostileCase {
    const char* Name;
    std::string Bytes;
    size_t Clients; // each sends Bytes and stays connected while a real second start runs
    TAnswer Answer;
};

TEST_F(InstanceWindowTest, NoClientCrashesTheWindowOrKeepsASecondStartOut)
{
    using platform::instance::TOp;
    platform::TInstanceWindow app("VumbleDownloader");
    const HWND main = AddWindow("TMainWnd", "VumbleDownloader", 0, true);
    ASSERT_TRUE(app.SetProp(Name, 9999));
    const uint64_t mainWnd = reinterpret_cast<uintptr_t>(main);
    constexpr int64_t address = 0x4141414141;
    constexpr uint32_t WM_SETTEXT = 0x000C;

    std::string oversized = Frame(TOp::CopyData, mainWnd, WM_COPYDATA);
    const uint32_t tooLong = platform::instance::MaxPayload + 1;
    std::memcpy(oversized.data() + platform::instance::RequestHeaderSize - 4, &tooLong, 4);
    oversized += std::string(65536, 'x');
    const std::string copyData = Frame(TOp::CopyData, mainWnd, WM_COPYDATA, 0, std::string(100, 'x'));
    const size_t many = 3 * platform::instance::MaxConnections;

    const THostileCase cases[] = {
        // The window's procedure would take the number for a COPYDATASTRUCT.
        { "CopyDataAsARawMessage", Frame(TOp::SendMessage, mainWnd, WM_COPYDATA, address), 1, TAnswer::Refused },
        { "SystemMessageWithAnAddress", Frame(TOp::SendMessage, mainWnd, WM_SETTEXT, address), 1, TAnswer::Refused },
        { "AboveTheCap", oversized, 1, TAnswer::Closed },
        { "NotOurs", "GET / HTTP/1.1\r\nHost: x\r\n\r\n" + std::string(64, 'x'), 1, TAnswer::Closed },
        { "UnknownOperation", Frame(static_cast<TOp>(99), mainWnd), 1, TAnswer::Closed },
        { "TruncatedHeaders", copyData.substr(0, 10), many, TAnswer::Nothing },
        { "TruncatedPayloads", copyData.substr(0, copyData.size() - 1), many, TAnswer::Nothing },
        { "IdleConnections", "", many, TAnswer::Nothing },
    };
    for (const THostileCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<int> clients;
        for (size_t i = 0; i < c.Clients; ++i) {
            const int fd = ConnectUnixSocket(SocketFile());
            ASSERT_GE(fd, 0);
            clients.push_back(fd);
            if (!c.Bytes.empty()) {
                EXPECT_TRUE(SendAll(fd, c.Bytes));
            }
        }
        for (const int fd : clients) {
            platform::instance::TReply reply;
            switch (c.Answer) {
            case TAnswer::Refused:
                // The main thread runs meanwhile, in case the request reaches a procedure.
                m_dispatcher.PumpUntil([&] { return Readable(fd); }, 5s);
                ASSERT_TRUE(ReadReply(fd, reply, 0));
                EXPECT_FALSE(reply.Delivered);
                EXPECT_TRUE(SendAll(fd, PropertyRead()));
                ASSERT_TRUE(ReadReply(fd, reply, 5000));
                EXPECT_EQ(reply.Result, 9999);
                break;
            case TAnswer::Closed:
                EXPECT_TRUE(ClosedWithoutAnswer(fd, 5000));
                break;
            case TAnswer::Nothing: {
                char byte;
                EXPECT_LE(recv(fd, &byte, 1, MSG_DONTWAIT), 0);
                break;
            }
            }
        }
        EXPECT_TRUE(m_received.empty());
        ExpectARealHandOver(main);
        m_received.clear();
        for (const int fd : clients)
            close(fd);
    }
}

TEST_F(InstanceWindowTest, WhileARequestWaitsItsClientIsNotRead)
{
    platform::TInstanceWindow app("VumbleDownloader");
    const HWND main = AddWindow("TMainWnd", "VumbleDownloader", 77, true);
    ASSERT_TRUE(app.SetProp(Name, 9999));
    int flooded[2];
    ASSERT_EQ(pipe(flooded), 0);

    // The procedure waits until the client has sent all the socket takes.
    m_whileHandling = [&] {
        pollfd p { flooded[0], POLLIN, 0 };
        EXPECT_EQ(poll(&p, 1, 30000), 1);
    };
    RunSecondProcess([&] {
        const int fd = ConnectUnixSocket(SocketFile());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(SendAll(fd,
            Frame(platform::instance::TOp::CopyData, reinterpret_cast<uintptr_t>(main), WM_COPYDATA, 0, "request")));
        // Far more than a frame may hold; what the window does not read stays in the socket.
        const std::string chunk(65536, 'G');
        size_t sent = 0;
        while (sent < 16 * platform::instance::MaxPayload) {
            const ssize_t n = send(fd, chunk.data(), chunk.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<size_t>(n);
                continue;
            }
            ASSERT_TRUE(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
            pollfd p { fd, POLLOUT, 0 };
            if (poll(&p, 1, 500) == 0)
                break;
        }
        EXPECT_LT(sent, platform::instance::MaxPayload);
        EXPECT_EQ(write(flooded[1], "x", 1), 1);

        // The answer comes; then what followed is read, and it is no frame of ours.
        platform::instance::TReply reply;
        ASSERT_TRUE(ReadReply(fd, reply, 10000));
        EXPECT_TRUE(reply.Delivered);
        EXPECT_EQ(reply.Result, 77);
        EXPECT_TRUE(ClosedWithoutAnswer(fd, 5000));
        close(fd);
    });
    close(flooded[0]);
    close(flooded[1]);
    ASSERT_EQ(m_received.size(), 1u);
    EXPECT_EQ(m_received[0].Data, "request");
    ExpectARealHandOver(main);
}

TEST_F(InstanceWindowTest, RequestsSentAtOnceAreAnsweredInTurn)
{
    platform::TInstanceWindow app("VumbleDownloader");
    ASSERT_TRUE(app.SetProp(Name, 9999));
    const int fd = ConnectUnixSocket(SocketFile());
    ASSERT_GE(fd, 0);
    std::string frames;
    for (int i = 0; i < 500; ++i)
        frames += i % 2 ? PropertyRead() : Frame(platform::instance::TOp::GetProp, 0, 0, 0, "-other");
    ASSERT_TRUE(SendAll(fd, frames));
    for (int i = 0; i < 500; ++i) {
        platform::instance::TReply reply;
        ASSERT_TRUE(ReadReply(fd, reply, 5000)) << i;
        EXPECT_EQ(reply.Result, i % 2 ? 9999 : 0) << i;
    }
    close(fd);
}

} // namespace
