// The hand-over from a second start: what the second process sends (start-up check in a process of its own)
// and what the running window queues of it (WM_COPYDATA).

#include "app/shell/KvTrayIcon.h"
#include "app/shell/Startup.h"
#include "app/window/Globals.h"
#include "platform/instance/InstanceConnection.h"
#include "platform/instance/InstanceWindow.h"
#include "platform/instance/InstanceWire.h"
#include "platform/kernel/EndSignals.h"
#include "platform/text/CodePage.h"
#include "queue/UQueue.h"
#include "sites/SiteHosts.h"
#include "support/USynchro.h"
#include "tests/app/shell/ShellTestWindow.h"
#include "tests/common/UnixSocket.h"
#include "tests/qtmain/EventPump.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string YouTubeA = "http://www.youtube.com/watch?v=aaaaaaaaaaa";
const std::string YouTubeB = "http://www.youtube.com/watch?v=bbbbbbbbbbb";
const std::string NicoSm1 = "http://www.nicovideo.jp/watch/sm1";
const std::string NicoSm2 = "http://www.nicovideo.jp/watch/sm2";

std::string Address(size_t length)
{
    std::string url = NicoSm1 + "?x=";
    url.resize(length, 'a');
    return url;
}

TEST(InstanceNameTest, IsTheProgramFolderWithDashesForSlashes)
{
    EXPECT_EQ(InstanceNameOf("/opt/Video Tools/vumble"), "-opt-Video Tools");
    // Folders that differ only in the place of a "/" and a "-" count as one installation.
    EXPECT_EQ(InstanceNameOf("/a-b/vumble"), InstanceNameOf("/a/b/vumble"));
    EXPECT_EQ(InstanceNameOf("/vumble"), "");
}

// ---- The second start

struct TSeen {
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    ULONG_PTR DwData = 0;
    DWORD CbData = 0;
    std::string Data;
};

// The exit status of a second start that would run as the instance.
constexpr int RunsAsInstance = 100;

// A second start with these parameters, in a process of its own; this thread runs the window meanwhile and calls
// `meanwhile` at each turn. Expects the start's exit status: the program's for a start that ends without a window,
// RunsAsInstance when it would run as the instance; its standard error goes to `errors`, if given.
void SecondStart(const std::vector<std::string>& params, int expectedStatus = 0,
    const std::function<void()>& meanwhile = {}, std::string* errors = nullptr)
{
    int errorPipe[2] = { -1, -1 };
    ASSERT_EQ(pipe(errorPipe), 0);
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(errorPipe[1], STDERR_FILENO);
        // The running instance's objects belong to the parent; the child starts without them. Their files are
        // closed first, so that letting the mutex go here leaves the parent's lock as it is; the window's thread
        // does not exist here.
        closefrom(STDERR_FILENO + 1);
        InstanceMutex.reset();
        (void)ApplicationWindow.release();
        const TStartupResult result = OnStartup(params);
        _exit(result == TStartupResult::RunAsInstance ? RunsAsInstance : StartupExitStatus(result));
    }
    close(errorPipe[1]);
    std::string text;
    auto readErrors = [&] {
        pollfd p { errorPipe[0], POLLIN, 0 };
        char buffer[4096];
        while (poll(&p, 1, 0) > 0) {
            const ssize_t n = read(errorPipe[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            text.append(buffer, static_cast<size_t>(n));
        }
    };
    int status = 0;
    bool ended = false;
    PumpUntil(
        [&] {
            readErrors();
            if (meanwhile)
                meanwhile();
            return ended = ended || waitpid(pid, &status, WNOHANG) == pid;
        },
        30000);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    readErrors();
    close(errorPipe[0]);
    if (errors)
        *errors = text;
    EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == expectedStatus)
        << "the second start ended otherwise than expected: " << status << "\n"
        << text;
}

// For SecondStart's `meanwhile`: this process stops being the running instance once the time has passed.
std::function<void()> InstanceGoesAfter(std::chrono::milliseconds time)
{
    return [until = std::chrono::steady_clock::now() + time] {
        if (InstanceMutex && std::chrono::steady_clock::now() > until) {
            ApplicationWindow.reset();
            InstanceMutex.reset();
        }
    };
}

class SecondStartTest : public ::testing::Test {
protected:
    SecondStartTest()
    {
        // This process becomes the running instance.
        EXPECT_EQ(OnStartup({}), TStartupResult::RunAsInstance);
        EXPECT_NE(InstanceMutex, nullptr);
        EXPECT_NE(ApplicationWindow, nullptr);
    }
    ~SecondStartTest() override
    {
        for (HWND w : m_windows)
            platform::DestroyThreadWindow(w);
        ApplicationWindow.reset();
        InstanceMutex.reset();
        StartupURLs.clear();
    }

    HWND AddWindow(const char* className, const char* text, bool foreground)
    {
        const HWND wnd = platform::CreateThreadWindow(
            className, text,
            [this](HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
                TSeen seen { Msg, wParam, lParam };
                if (Msg == WM_COPYDATA) {
                    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
                    seen.DwData = cds->dwData;
                    seen.CbData = cds->cbData;
                    if (cds->lpData)
                        seen.Data.assign(static_cast<const char*>(cds->lpData), cds->cbData);
                }
                (Wnd == m_main ? m_mainSeen : m_traySeen).push_back(seen);
                return 0;
            },
            foreground ? std::function<void()>([this] { ++m_foreground; }) : std::function<void()>());
        m_windows.push_back(wnd);
        return wnd;
    }
    void AddMainAndTray()
    {
        m_main = AddWindow("TMainWnd", "VumbleDownloader", true);
        m_tray = AddWindow(TKvTrayIcon::WindowClass, TKvTrayIcon::WindowText, false);
    }

    [[nodiscard]] size_t HandOversSeen() const
    {
        size_t count = 0;
        for (const TSeen& seen : m_mainSeen)
            count += seen.Msg == WM_COPYDATA;
        return count;
    }

    std::vector<HWND> m_windows;
    HWND m_main = nullptr;
    HWND m_tray = nullptr;
    std::vector<TSeen> m_mainSeen;
    std::vector<TSeen> m_traySeen;
    int m_foreground = 0;
};

struct THandOverCase {
    const char* Name;
    std::vector<std::string> Params;
    bool HandsOver;
    std::string Text; // the hand-over's text, without its NUL
    bool Activates;
    int Status = 0;
};

TEST_F(SecondStartTest, HandsTheCommandLineOverAndBringsTheWindowBack)
{
    AddMainAndTray();
    const THandOverCase cases[] = {
        { "OneAddress", { YouTubeA }, true, YouTubeA + "\r\n", true },
        { "EveryParameterInOrder", { "-x", NicoSm1, "word", YouTubeA }, true,
            "-x\r\n" + NicoSm1 + "\r\nword\r\n" + YouTubeA + "\r\n", true },
        { "StayInTheBackground", { "-h", NicoSm1 }, true, NicoSm1 + "\r\n", false },
        { "OnlyStayInTheBackground", { "-h" }, true, "", false },
        { "OnlyOptions", { "-H", "-x" }, true, "-H\r\n-x\r\n", true },
        { "NoParameters", {}, false, "", true },
        { "LongestParameter", { Address(1024) }, true, Address(1024) + "\r\n", true },
        { "TooLongParameter", { Address(1025), NicoSm2 }, true, NicoSm2 + "\r\n", true },
        { "NoVideoAddress", { "file.txt", "-x" }, false, "", false, 2 },
    };
    for (const THandOverCase& c : cases) {
        SCOPED_TRACE(c.Name);
        m_mainSeen.clear();
        m_traySeen.clear();
        m_foreground = 0;
        SecondStart(c.Params, c.Status);
        if (c.HandsOver) {
            ASSERT_EQ(m_mainSeen.size(), 1u);
            const TSeen& handOver = m_mainSeen[0];
            EXPECT_EQ(handOver.Msg, WM_COPYDATA);
            EXPECT_EQ(handOver.WParam, reinterpret_cast<WPARAM>(m_main));
            EXPECT_EQ(handOver.DwData, 0u);
            EXPECT_EQ(handOver.CbData, c.Text.size() + 1);
            EXPECT_EQ(handOver.Data, c.Text + '\0');
        } else {
            EXPECT_TRUE(m_mainSeen.empty());
        }
        if (c.Activates) {
            ASSERT_EQ(m_traySeen.size(), 1u);
            EXPECT_EQ(m_traySeen[0].Msg, TrayCallbackMessage);
            EXPECT_EQ(m_traySeen[0].WParam, reinterpret_cast<WPARAM>(m_tray));
            EXPECT_EQ(m_traySeen[0].LParam, WM_LBUTTONUP);
            EXPECT_EQ(m_foreground, 1);
        } else {
            EXPECT_TRUE(m_traySeen.empty());
            EXPECT_EQ(m_foreground, 0);
        }
    }
}

TEST_F(SecondStartTest, AnInstanceStillMakingItsWindowIsWaitedFor)
{
    // The running instance is still starting: its "TMainWnd" comes half a second after the second start, and
    // it has no tray window. The address is handed over all the same and the window comes to the front.
    const auto started = std::chrono::steady_clock::now();
    SecondStart({ YouTubeA }, 0, [&] {
        if (!m_main && std::chrono::steady_clock::now() - started > std::chrono::milliseconds(500))
            m_main = AddWindow("TMainWnd", "VumbleDownloader", true);
    });
    EXPECT_EQ(HandOversSeen(), 1u);
    EXPECT_EQ(m_foreground, 1);
}

TEST_F(SecondStartTest, AnInstanceThatNeverAnswersIsReportedAndTheStartFails)
{
    // The mutex is held, but no main window ever comes.
    std::string errors;
    const auto started = std::chrono::steady_clock::now();
    SecondStart({ YouTubeA, "-h" }, 1, {}, &errors);
    EXPECT_GE(std::chrono::steady_clock::now() - started, HandOverWaitTime);
    EXPECT_EQ(HandOversSeen(), 0u);
    // What was not handed over is named, so that it can be given again.
    EXPECT_EQ(errors, platform::Utf8ToCodePage(HandOverFailedText) + "\n" + YouTubeA + "\n");
}

TEST_F(SecondStartTest, ACommandLineLongerThanOneHandOverGoesInPartsSplitAtLineEnds)
{
    AddMainAndTray();
    constexpr DWORD room = platform::TInstanceConnection::MaxCopyData;
    std::vector<std::string> params = { YouTubeA };
    std::string text = YouTubeA + "\r\n";
    while (text.size() <= 2 * room) {
        std::string option = "-option" + std::to_string(params.size()) + "=";
        option.resize(MaxStartupParamLength, 'o');
        params.push_back(option);
        text += option + "\r\n";
    }
    params.push_back(NicoSm1);
    text += NicoSm1 + "\r\n";
    SecondStart(params);

    // In order, each part a whole number of lines with its NUL and no longer than one hand-over carries; the
    // window comes forward once, after the last.
    std::string joined;
    for (const TSeen& seen : m_mainSeen) {
        ASSERT_EQ(seen.Msg, WM_COPYDATA);
        EXPECT_LE(seen.CbData, room);
        ASSERT_GE(seen.Data.size(), 3u);
        EXPECT_EQ(seen.Data.substr(seen.Data.size() - 3), std::string("\r\n") + '\0');
        joined += seen.Data.substr(0, seen.Data.size() - 1);
    }
    EXPECT_EQ(m_mainSeen.size(), 3u);
    EXPECT_TRUE(joined == text) << "the parts do not make the command line";
    EXPECT_EQ(m_traySeen.size(), 1u);
    EXPECT_EQ(m_foreground, 1);
}

TEST_F(SecondStartTest, AnInstanceWhoseEndHasBegunIsHandedNothingAndTheStartRunsOnceItHasGone)
{
    AddMainAndTray();
    platform::BeginProgramEnd();
    // The ending instance goes half a second after the second start, which then runs as the instance.
    SecondStart({ YouTubeA }, RunsAsInstance, InstanceGoesAfter(std::chrono::milliseconds(500)));
    EXPECT_TRUE(m_mainSeen.empty());
    EXPECT_TRUE(m_traySeen.empty());
    EXPECT_EQ(m_foreground, 0);
}

// A raw connection to the running instance's socket.
int ConnectToInstance()
{
    return ConnectUnixSocket(platform::instance::SocketPath(InstanceName));
}

TEST_F(SecondStartTest, NoOtherClientCrashesTheInstanceOrKeepsTheSecondStartOut)
{
    AddMainAndTray();
    // A raw WM_COPYDATA whose lParam the main window would take for its COPYDATASTRUCT.
    const int raw = ConnectToInstance();
    ASSERT_GE(raw, 0);
    platform::instance::TRequest request;
    request.Op = platform::instance::TOp::SendMessage;
    request.Wnd = reinterpret_cast<uintptr_t>(m_main);
    request.Msg = WM_COPYDATA;
    request.LParam = 0x4141414141;
    const std::string frame = platform::instance::EncodeRequest(request);
    ASSERT_EQ(send(raw, frame.data(), frame.size(), MSG_NOSIGNAL), static_cast<ssize_t>(frame.size()));
    pollfd p { raw, POLLIN, 0 };
    EXPECT_TRUE(PumpUntil([&] { return poll(&p, 1, 0) == 1; }, 5000));
    std::string reply(platform::instance::ReplyHeaderSize, '\0');
    ASSERT_EQ(recv(raw, reply.data(), reply.size(), MSG_WAITALL), static_cast<ssize_t>(reply.size()));
    EXPECT_FALSE(platform::instance::DecodeReply(reply).Delivered);

    // Far more silent clients than the instance serves at once.
    std::vector<int> idle;
    for (size_t i = 0; i < 3 * platform::instance::MaxConnections; ++i)
        idle.push_back(ConnectToInstance());

    SecondStart({ YouTubeA });
    ASSERT_EQ(m_mainSeen.size(), 1u);
    EXPECT_EQ(m_mainSeen[0].Data, YouTubeA + "\r\n" + '\0');
    EXPECT_EQ(m_foreground, 1);
    for (const int fd : idle)
        close(fd);
    close(raw);
}

// ---- The running window

class WMCopyDataTest : public TShellTest {
protected:
    // The IDs of the queue, in order.
    static std::vector<std::string> Queued()
    {
        std::vector<std::string> ids;
        for (const auto& item : QueueList->Items)
            ids.push_back(item->ID);
        return ids;
    }
    static void Queue(const std::string& id)
    {
        auto item = std::make_unique<TVideoData>();
        item->ID = id;
        item->Status = StatusComplete;
        QueueList->Add(std::move(item));
    }
    // Sends the hand-over as a second start does; it is answered before its lines are taken.
    void Send(const std::string& data, DWORD cbData)
    {
        std::string buffer = data;
        COPYDATASTRUCT cds { 0, cbData, buffer.empty() ? nullptr : buffer.data() };
        platform::SendMessageA(W().MainWndHandle, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    }
    void Send(const std::string& text) { Send(text + '\0', static_cast<DWORD>(text.size() + 1)); }
    // Sends it and lets the window take every line.
    void HandOver(const std::string& data, DWORD cbData)
    {
        Send(data, cbData);
        EXPECT_TRUE(PumpUntil([this] { return !W().HandOverPending(); }, 60000));
    }
    // A YouTube address of its own for each number, and its id.
    static std::string VideoId(int n)
    {
        char id[12];
        std::snprintf(id, sizeof id, "v%010d", n);
        return id;
    }
    static std::string WatchAddress(int n) { return "http://www.youtube.com/watch?v=" + VideoId(n); }
    // Lines enough that taking them all needs many turns of the event loop.
    static constexpr int ManyLines = 5000;
};

struct TCopyDataCase {
    const char* Name;
    std::vector<std::string> AlreadyQueued;
    std::string Data;
    int CbData; // -1: the data's size and its NUL
    std::vector<std::string> NewlyQueued;
};

TEST_F(WMCopyDataTest, EveryVideoLineIsQueuedOnceInOrder)
{
    const std::string player = "http://www.youtube.com/v/ccccccccccc";
    const TCopyDataCase cases[] = {
        { "TwoServices", {}, YouTubeA + "\r\n" + NicoSm1 + "\r\n", -1, { "aaaaaaaaaaa", "sm1" } },
        { "EveryLineEnd", {}, YouTubeA + "\r" + YouTubeB + "\n" + NicoSm1, -1,
            { "aaaaaaaaaaa", "bbbbbbbbbbb", "sm1" } },
        { "WordsAndOptionsAreSkipped", {}, "-x\r\nword\r\n\r\n" + NicoSm2 + "\r\n", -1, { "sm2" } },
        // A video queued already is passed over; the lines after it still count.
        { "AQueuedFirstLineIsPassedOver", { "sm1" }, NicoSm1 + "\r\n" + YouTubeA + "\r\n", -1, { "aaaaaaaaaaa" } },
        { "AQueuedLaterLineIsPassedOver", { "sm2" }, YouTubeA + "\r\n" + NicoSm2 + "\r\n" + YouTubeB, -1,
            { "aaaaaaaaaaa", "bbbbbbbbbbb" } },
        { "ALineGivenTwice", {}, YouTubeA + "\r\n" + YouTubeA + "\r\n" + NicoSm1, -1, { "aaaaaaaaaaa", "sm1" } },
        // Both YouTube forms match a player address: the second finds the first one's item.
        { "PlayerAddressMatchesTwice", {}, player + "\r\n" + NicoSm1, -1, { "ccccccccccc", "sm1" } },
        { "PlayerAddressWithATail", {}, player + "&hl=en\r\n" + NicoSm1, -1, { "ccccccccccc", "sm1" } },
        { "TheTextEndsAtItsNul", {}, YouTubeA + std::string(1, '\0') + YouTubeB, -1, { "aaaaaaaaaaa" } },
        { "NeverBeyondCbData", {}, YouTubeA + "\r\n" + YouTubeB, static_cast<int>(YouTubeA.size() + 2 + 30),
            { "aaaaaaaaaaa" } },
        { "EmptyText", {}, "", 1, {} },
        { "NoData", {}, "", 0, {} },
    };
    for (const TCopyDataCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Create();
        TestPrompts().Calls.clear();
        for (const std::string& id : c.AlreadyQueued)
            Queue(id);
        std::string data = c.Data;
        if (c.CbData < 0)
            data.push_back('\0');
        HandOver(data, c.CbData < 0 ? static_cast<DWORD>(data.size()) : static_cast<DWORD>(c.CbData));
        std::vector<std::string> expected = c.AlreadyQueued;
        expected.insert(expected.end(), c.NewlyQueued.begin(), c.NewlyQueued.end());
        EXPECT_EQ(Queued(), expected);
        EXPECT_TRUE(TestPrompts().Messages().empty());
    }
}

TEST_F(WMCopyDataTest, AFailingLineIsReportedAndEndsTheHandOver)
{
    Create();
    // So many starts of an address that the first pattern gives up.
    std::string runaway;
    for (int i = 0; i < 8000; ++i)
        runaway += "http://www.youtube.com/";
    const std::string data = YouTubeA + "\r\n" + runaway + "\r\n" + YouTubeB + '\0';
    HandOver(data, static_cast<DWORD>(data.size()));

    EXPECT_EQ(Queued(), std::vector<std::string> { "aaaaaaaaaaa" });
    const std::string tail = runaway + "\r\n" + VideoURLPatterns[0];
    ASSERT_EQ(TestPrompts().Messages().size(), 1u);
    EXPECT_EQ(TestPrompts().Messages()[0], "Regular expression match limit exceeded\r\nERROR(3)\r\n" + tail);
    EXPECT_TRUE(W().MemoLog->toPlainText().toStdString().find(
                    "Regular expression match limit exceeded\nERROR(ON_WM_COPYDATA)\n" + runaway.substr(0, 1000))
        != std::string::npos);
}

TEST_F(WMCopyDataTest, ALongHandOverIsTakenASliceAtATimeAndTheNextOneAfterIt)
{
    Create();
    std::string first;
    std::vector<std::string> expected;
    for (int n = 0; n < ManyLines; ++n) {
        first += WatchAddress(n) + "\r\n";
        expected.push_back(VideoId(n));
    }
    Send(first);
    EXPECT_TRUE(Queued().empty()) << "the second start is answered before its lines are taken";

    // Work posted after the hand-over has its turn while lines remain; a second hand-over made then comes after
    // every line of the first, even one it shares with the first.
    size_t queuedAtTurn = 0;
    bool pendingAtTurn = false;
    QTimer::singleShot(0, [&] {
        queuedAtTurn = QueueList->Items.size();
        pendingAtTurn = W().HandOverPending();
        Send(WatchAddress(ManyLines) + "\r\n" + WatchAddress(0) + "\r\n" + WatchAddress(ManyLines + 1));
    });
    ASSERT_TRUE(PumpUntil([&] { return pendingAtTurn && !W().HandOverPending(); }, 120000));
    EXPECT_GT(queuedAtTurn, 0u);
    EXPECT_LT(queuedAtTurn, static_cast<size_t>(ManyLines));
    expected.push_back(VideoId(ManyLines));
    expected.push_back(VideoId(ManyLines + 1));
    EXPECT_EQ(Queued(), expected);
    EXPECT_TRUE(TestPrompts().Messages().empty());
}

// What the log shows after the last non-empty line of an earlier look at it.
std::string LogSince(const std::string& before, const std::string& now)
{
    const size_t end = before.find_last_not_of('\n');
    const size_t start = before.rfind('\n', end);
    const std::string last = before.substr(start == std::string::npos ? 0 : start + 1, end - start);
    const size_t at = now.rfind(last);
    return at == std::string::npos ? now : now.substr(at + last.size());
}

TEST_F(WMCopyDataTest, NoLineIsTakenOnceTheWindowsEndHasBegun)
{
    TMainWnd& w = Create();
    std::string text;
    for (int n = 0; n < ManyLines; ++n)
        text += WatchAddress(n) + "\r\n";
    Send(text);
    ASSERT_TRUE(PumpUntil([] { return !QueueList->Items.empty(); }));
    ASSERT_TRUE(w.HandOverPending());

    // The end waits for the requests it cancels while the event loop runs.
    const std::string before = w.MemoLog->toPlainText().toStdString();
    w.FormDestroy();
    EXPECT_TRUE(PumpUntil([&] { return !w.HandOverPending(); }));
    // Nor from a second start that comes now.
    Send(WatchAddress(ManyLines));
    PumpFor(100);
    EXPECT_FALSE(w.HandOverPending());
    const std::string after = LogSince(before, w.MemoLog->toPlainText().toStdString());
    EXPECT_EQ(after.find("내용 받기"), std::string::npos) << after;
}

TEST_F(WMCopyDataTest, AHandOverAfterAnEndSignalIsNotAnsweredThoughTheWindowHasNotTakenTheSignalYet)
{
    TMainWnd& w = Create();
    // This process is the running instance, its window the one made here.
    ASSERT_EQ(OnStartup({}), TStartupResult::RunAsInstance);
    ASSERT_GE(platform::CatchEndSignals(), 0);
    platform::TakeEndSignals();
    ASSERT_EQ(raise(SIGTERM), 0);
    ASSERT_TRUE(platform::ProgramEndBegun());

    SecondStart({ YouTubeA }, RunsAsInstance, InstanceGoesAfter(std::chrono::milliseconds(500)));
    EXPECT_FALSE(w.HandOverPending());
    EXPECT_TRUE(Queued().empty());
    platform::TakeEndSignals();
    ApplicationWindow.reset();
    InstanceMutex.reset();
    StartupURLs.clear();
}

TEST_F(WMCopyDataTest, TheWindowTakesHandOversFromItsMakingToItsEnd)
{
    TMainWnd& w = Create();
    const HWND handle = w.MainWndHandle;
    ASSERT_NE(handle, nullptr);
    bool found = false;
    for (const platform::TWindowInfo& info : platform::ThreadWindows())
        found = found || (info.Wnd == handle && info.ClassName == "TMainWnd");
    EXPECT_TRUE(found);
    Destroy();
    EXPECT_FALSE(platform::IsThreadWindow(handle));
}

} // namespace
