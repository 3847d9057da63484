// The built program run twice from one folder: a second start hands its address to the running instance and
// ends at once; the running one downloads it through the services' fake. Starts at one instant each hand their
// address over; a start whose instance dies while it waits takes over. And an instance that was killed leaves
// nothing that stops the next start.

#include "app/shell/KvTrayIcon.h"
#include "app/shell/Startup.h"
#include "platform/instance/InstanceWindow.h"
#include "support/USynchro.h"
#include "tests/common/FakeServices.h"
#include "tests/common/ProgramRun.h"
#include "tests/common/XServer.h"
#include "tests/qtmain/EventPump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class InstanceRunTest : public ::testing::Test {
protected:
    InstanceRunTest()
    {
        m_video.id = "handOver001";
        m_video.title = "YouTube - Handed over";
        m_video.formats = { { 18, "http://media.test/handover/18.mp4" } };
        m_fake.AddYouTube(m_video);
        for (size_t i = 0; i < 200000; ++i)
            m_media.bytes.push_back(static_cast<char>(i * 31));
        m_fake.AddMedia("http://media.test/handover/18.mp4", m_media);
        m_folder.WriteUnattendedIni(m_fake.ProxyPort());
    }

    [[nodiscard]] std::string Program() const { return m_folder.Program(); }
    [[nodiscard]] std::string Address() const { return "http://www.youtube.com/watch?v=" + m_video.id; }
    [[nodiscard]] std::string Downloaded() const { return m_folder.Downloads() + "Handed over.mp4"; }
    [[nodiscard]] std::vector<std::string> Environment(const char* platform) const
    {
        return m_folder.Environment({ platform });
    }
    // As from a shell without a display.
    [[nodiscard]] std::vector<std::string> NoDisplay() const
    {
        return m_folder.Environment({ "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY" });
    }
    // The first instance's socket, once it has one.
    [[nodiscard]] bool InstanceSocketExists() const { return m_folder.InstanceSocketExists(); }
    bool WaitForInstanceSocket()
    {
        return Eventually([&] { return InstanceSocketExists(); });
    }
    [[nodiscard]] std::string Log(const char* name) const { return ReadWholeFile(m_folder.File(name)); }
    // Waits a minute at most until the downloads "<name> 0.mp4" to "<name> <count - 1>.mp4" are all there.
    bool WaitForDownloads(const std::string& name, size_t count) const
    {
        std::vector<std::string> names;
        for (size_t i = 0; i < count; ++i)
            names.push_back(name + " " + std::to_string(i) + ".mp4");
        return m_folder.WaitForDownloads(names);
    }

    TProgramFolder m_folder;
    TFakeServices m_fake;
    TFakeYouTubeVideo m_video;
    TFakeMedia m_media;
};

TEST_F(InstanceRunTest, ASecondStartHandsItsAddressToTheRunningInstance)
{
    TRunningProgram first({ "xvfb-run", "-a", Program() }, Environment("QT_QPA_PLATFORM"), m_folder.File("first.txt"));
    ASSERT_TRUE(WaitForInstanceSocket()) << Log("first.txt");
    // Nothing is downloaded before the hand-over.
    EXPECT_TRUE(m_fake.RequestsTo("http://www.youtube.com/").empty());

    // Without a display, and with a parameter that Qt would take for its own option with its value.
    TRunningProgram second({ Program(), "-x", "-title", Address() }, NoDisplay(), m_folder.File("second.txt"));
    ASSERT_TRUE(second.Wait(20s)) << Log("second.txt");
    EXPECT_EQ(second.ExitCode(), 0);

    // The running instance downloads it and, with AutoClose, ends by itself.
    ASSERT_TRUE(first.Wait(60s)) << Log("first.txt");
    EXPECT_EQ(first.ExitCode(), 0) << Log("first.txt");
    ASSERT_TRUE(fs::exists(Downloaded())) << Log("first.txt");
    EXPECT_TRUE(ReadWholeFile(Downloaded()) == m_media.bytes);
    EXPECT_EQ(m_fake.RequestsTo(Address()).size(), 1u);
    EXPECT_FALSE(InstanceSocketExists());
}

TEST_F(InstanceRunTest, AKilledInstanceLeavesNothingThatStopsTheNextStart)
{
    {
        TRunningProgram crashed({ Program() }, Environment("QT_QPA_PLATFORM=offscreen"), m_folder.File("crashed.txt"));
        ASSERT_TRUE(WaitForInstanceSocket()) << Log("crashed.txt");
        crashed.Kill();
    }
    ASSERT_TRUE(InstanceSocketExists());

    TRunningProgram next(
        { "xvfb-run", "-a", Program(), Address() }, Environment("QT_QPA_PLATFORM"), m_folder.File("next.txt"));
    ASSERT_TRUE(next.Wait(60s)) << Log("next.txt");
    EXPECT_EQ(next.ExitCode(), 0) << Log("next.txt");
    ASSERT_TRUE(fs::exists(Downloaded())) << Log("next.txt");
    EXPECT_TRUE(ReadWholeFile(Downloaded()) == m_media.bytes);
}

TEST_F(InstanceRunTest, EightStartsAtOnceQueueEveryAddressOnce)
{
    // As a browser opening eight links: none of the starts finds an instance running; one becomes it, the others
    // wait for its window and hand their addresses over. It stays open (no AutoClose) until all are in.
    std::string ini = ReadWholeFile(m_folder.Ini());
    ini.replace(ini.find("AutoClose=1"), 11, "AutoClose=0");
    WriteWholeFile(m_folder.Ini(), ini);
    constexpr int Starts = 8;
    // Each start carries two addresses and one of them four, so that whichever becomes the instance, it has
    // more than one of its own to queue.
    std::vector<std::string> addresses;
    std::vector<std::vector<std::string>> startAddresses(Starts);
    for (int i = 0; i < 2 * Starts + 2; ++i) {
        TFakeYouTubeVideo video;
        video.id = "eightStr" + std::to_string(1000 + i).substr(1);
        video.title = "YouTube - Start " + std::to_string(i);
        video.formats = { { 18, "http://media.test/eight/" + std::to_string(i) + ".mp4" } };
        m_fake.AddYouTube(video);
        m_fake.AddMedia(video.formats[0].second, m_media);
        addresses.push_back("http://www.youtube.com/watch?v=" + video.id);
        startAddresses[i < 2 * Starts ? i / 2 : 3].push_back(addresses.back());
    }
    // On a desktop: an X server with a window manager, where the instance takes its time to make its window.
    const TXServer x(m_folder.File(""), true);
    ASSERT_FALSE(x.Display().empty()) << x.Log();
    const std::vector<std::string> desktop = m_folder.Environment({ "QT_QPA_PLATFORM", "DISPLAY=" + x.Display() });
    std::vector<std::unique_ptr<TRunningProgram>> starts;
    for (int i = 0; i < Starts; ++i) {
        std::vector<std::string> argv = { Program() };
        argv.insert(argv.end(), startAddresses[i].begin(), startAddresses[i].end());
        starts.push_back(
            std::make_unique<TRunningProgram>(argv, desktop, m_folder.File("start" + std::to_string(i) + ".txt")));
    }
    std::string logs;
    auto allLogs = [&] {
        logs.clear();
        for (int i = 0; i < Starts; ++i)
            logs += "--- start " + std::to_string(i) + "\n" + Log(("start" + std::to_string(i) + ".txt").c_str());
        return logs;
    };

    // Every start but the instance ends, each with success.
    TRunningProgram* instance = nullptr;
    Eventually(
        [&] {
            std::vector<TRunningProgram*> running;
            for (const auto& start : starts)
                if (!start->Wait(0ms))
                    running.push_back(start.get());
            instance = running.size() == 1 ? running.front() : nullptr;
            return running.size() <= 1;
        },
        60s);
    ASSERT_NE(instance, nullptr) << allLogs();
    for (const auto& start : starts)
        if (start.get() != instance) {
            EXPECT_EQ(start->ExitCode(), 0) << allLogs();
        }

    // Each address is fetched once and downloaded.
    EXPECT_TRUE(WaitForDownloads("Start", addresses.size())) << allLogs();
    ASSERT_TRUE(instance->Signal(SIGTERM));
    ASSERT_TRUE(instance->Wait(30s)) << allLogs();
    EXPECT_EQ(instance->ExitCode(), 0) << allLogs();
    for (const std::string& address : addresses)
        EXPECT_EQ(m_fake.RequestsTo(address).size(), 1u) << address << "\n" << allLogs();
}

TEST_F(InstanceRunTest, AStartWhoseInstanceEndsWhileItWaitsRunsAsTheInstance)
{
    // The running instance holds the mutex but cannot answer (stopped), then dies.
    TRunningProgram first({ Program() }, Environment("QT_QPA_PLATFORM=offscreen"), m_folder.File("first.txt"));
    ASSERT_TRUE(WaitForInstanceSocket()) << Log("first.txt");
    ASSERT_TRUE(first.Signal(SIGSTOP));
    TRunningProgram second(
        { Program(), Address() }, Environment("QT_QPA_PLATFORM=offscreen"), m_folder.File("second.txt"));
    EXPECT_FALSE(second.Wait(1500ms)) << Log("second.txt");
    first.Kill();

    // The waiting start takes over: it downloads its address and, with AutoClose, ends by itself.
    ASSERT_TRUE(second.Wait(60s)) << Log("second.txt");
    EXPECT_EQ(second.ExitCode(), 0) << Log("second.txt");
    ASSERT_TRUE(fs::exists(Downloaded())) << Log("second.txt");
    EXPECT_TRUE(ReadWholeFile(Downloaded()) == m_media.bytes);
}

TEST_F(InstanceRunTest, ASecondStartWithoutADisplayHandsItsCommandLineOverAsGiven)
{
    // This test is the running instance of the copied program: its mutex, its application window with the
    // property, its main window and its tray window, in the per-user folders of the test.
    InstanceName = InstanceNameOf(Program());
    THogeMutex mutex(false, InstanceName.c_str());
    ASSERT_EQ(mutex.LastError, ERROR_SUCCESS);
    platform::TInstanceWindow application("VumbleDownloader");
    ASSERT_TRUE(application.SetProp(InstanceName, InstancePropValue));
    std::vector<std::string> handOvers;
    int trayClicks = 0;
    int foreground = 0;
    const HWND main = platform::CreateThreadWindow(
        "TMainWnd", "VumbleDownloader",
        [&](HWND, UINT Msg, WPARAM, LPARAM lParam) -> LRESULT {
            if (Msg == WM_COPYDATA) {
                const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
                handOvers.emplace_back(static_cast<const char*>(cds->lpData), cds->cbData);
            }
            return 0;
        },
        [&] { ++foreground; });
    const HWND tray = platform::CreateThreadWindow(
        TKvTrayIcon::WindowClass, TKvTrayIcon::WindowText, [&](HWND, UINT Msg, WPARAM, LPARAM lParam) -> LRESULT {
            trayClicks += Msg == TrayCallbackMessage && lParam == WM_LBUTTONUP;
            return 0;
        });

    // The per-user folders are this process's, where its window can be found.
    TRunningProgram second({ Program(), "-title", "Window", Address(), "-style", "fusion", "-platform", "xcb" },
        { "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY" }, m_folder.File("second.txt"));
    EXPECT_TRUE(PumpUntil([&] { return second.Wait(std::chrono::milliseconds(0)); }, 20000)) << Log("second.txt");
    EXPECT_EQ(second.ExitCode(), 0) << Log("second.txt");
    const std::string text = "-title\r\nWindow\r\n" + Address() + "\r\n-style\r\nfusion\r\n-platform\r\nxcb\r\n";
    EXPECT_EQ(handOvers, std::vector<std::string> { text + '\0' }) << Log("second.txt");
    EXPECT_EQ(trayClicks, 1);
    EXPECT_EQ(foreground, 1);

    platform::DestroyThreadWindow(tray);
    platform::DestroyThreadWindow(main);
    InstanceName.clear();
}

TEST_F(InstanceRunTest, ASecondStartThatNoInstanceAnswersWaitsTenSecondsThenSaysSoAndFails)
{
    // This test holds the copied program's instance mutex, as an instance that never answers does; the start
    // uses the per-user folders of this process.
    THogeMutex mutex(false, InstanceNameOf(Program()).c_str());
    ASSERT_EQ(mutex.LastError, ERROR_SUCCESS);
    const auto started = std::chrono::steady_clock::now();
    TRunningProgram second({ Program(), Address(), "-h" },
        { "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "LC_ALL=C.UTF-8" }, m_folder.File("second.txt"));
    ASSERT_TRUE(second.Wait(60s)) << Log("second.txt");
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(second.ExitCode(), 1) << Log("second.txt");
    // As long as a starting instance may take to make its window.
    EXPECT_GE(waited, std::chrono::seconds(10));
    EXPECT_EQ(Log("second.txt"), std::string(HandOverFailedText) + "\n" + Address() + "\n");
}

struct TEndLag {
    int Signal;
    int LagMs;
};

TEST_F(InstanceRunTest, AStartJustAfterTheInstancesEndBeganRunsAsTheNextInstance)
{
    // The running instance is in a slow download when the end signal comes; a second start follows after a
    // small lag, while the instance is still ending.
    TFakeMedia slow;
    slow.bytes.assign(4 << 20, 's');
    slow.chunkDelayMs = 100;
    TFakeYouTubeVideo busy;
    busy.id = "busyBusy001";
    busy.title = "YouTube - Busy";
    busy.formats = { { 18, "http://media.test/busy/18.mp4" } };
    m_fake.AddYouTube(busy);
    m_fake.AddMedia(busy.formats[0].second, slow);

    const TEndLag lags[] = { { SIGHUP, 0 }, { SIGTERM, 0 }, { SIGHUP, 20 }, { SIGTERM, 20 }, { SIGHUP, 50 },
        { SIGTERM, 50 }, { SIGHUP, 100 } };
    for (const TEndLag& lag : lags) {
        SCOPED_TRACE(
            std::string(lag.Signal == SIGHUP ? "SIGHUP" : "SIGTERM") + ", then " + std::to_string(lag.LagMs) + " ms");
        // Each try in a folder of its own; the handed-over address ends its instance by itself (AutoClose).
        TProgramFolder folder;
        folder.WriteUnattendedIni(m_fake.ProxyPort());
        const std::vector<std::string> env = folder.Environment({ "QT_QPA_PLATFORM=offscreen", "LC_ALL=C.UTF-8" });
        const std::string firstLog = folder.File("first.txt");
        const std::string secondLog = folder.File("second.txt");
        TRunningProgram first({ folder.Program(), "http://www.youtube.com/watch?v=" + busy.id }, env, firstLog);
        ASSERT_TRUE(Eventually([&] { return HasFileWithData(folder.Downloads()); })) << ReadWholeFile(firstLog);

        ASSERT_TRUE(first.Signal(lag.Signal));
        std::this_thread::sleep_for(std::chrono::milliseconds(lag.LagMs));
        TRunningProgram second({ folder.Program(), Address() }, env, secondLog);
        ASSERT_TRUE(first.Wait(30s)) << ReadWholeFile(firstLog);
        ASSERT_TRUE(second.Wait(60s)) << ReadWholeFile(secondLog);

        // Either the address is downloaded, or the start says it could not hand it over.
        if (second.ExitCode() == 0) {
            EXPECT_TRUE(fs::exists(folder.Downloads() + "Handed over.mp4")) << ReadWholeFile(firstLog) << "---\n"
                                                                            << ReadWholeFile(secondLog);
        } else {
            EXPECT_EQ(second.ExitCode(), 1);
            EXPECT_EQ(ReadWholeFile(secondLog), std::string(HandOverFailedText) + "\n" + Address() + "\n");
        }
    }
}

// The soft stack limit raised while the object lives, so that a program started meanwhile may be given far
// more arguments (Linux allows them a quarter of the stack limit).
class TLargeStackLimit {
public:
    explicit TLargeStackLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_STACK, &m_saved);
        rlimit raised = m_saved;
        if (raised.rlim_max == RLIM_INFINITY || raised.rlim_max >= bytes)
            raised.rlim_cur = bytes;
        m_raised = setrlimit(RLIMIT_STACK, &raised) == 0 && raised.rlim_cur == bytes;
    }
    ~TLargeStackLimit() { setrlimit(RLIMIT_STACK, &m_saved); }
    TLargeStackLimit(const TLargeStackLimit&) = delete;
    TLargeStackLimit& operator=(const TLargeStackLimit&) = delete;

    [[nodiscard]] bool Raised() const { return m_raised; }

private:
    rlimit m_saved {};
    bool m_raised = false;
};

TEST_F(InstanceRunTest, ACommandLineLongerThanOneHandOverArrivesWholeAndInOrder)
{
    // Video addresses among options of nearly the longest length a parameter may have, more than 4 MiB in all:
    // at the start, in the middle, on both sides of where one hand-over's room ends, and at the end.
    std::string ini = ReadWholeFile(m_folder.Ini());
    ini.replace(ini.find("AutoClose=1"), 11, "AutoClose=0");
    WriteWholeFile(m_folder.Ini(), ini);
    constexpr size_t Lines = 4600;
    const size_t roomEndsAt = (4u << 20) / 1002;
    const size_t at[] = { 0, Lines / 2, roomEndsAt - 1, roomEndsAt, roomEndsAt + 1, Lines - 1 };
    std::vector<std::string> argv = { Program() };
    std::vector<std::string> addresses;
    size_t bytes = 0;
    for (size_t line = 0; line < Lines; ++line) {
        std::string param;
        if (std::find(std::begin(at), std::end(at), line) != std::end(at)) {
            TFakeYouTubeVideo video;
            video.id = "longLine" + std::to_string(1000 + addresses.size()).substr(1);
            video.title = "YouTube - Long " + std::to_string(addresses.size());
            video.formats = { { 18, "http://media.test/long/" + std::to_string(addresses.size()) + ".mp4" } };
            m_fake.AddYouTube(video);
            m_fake.AddMedia(video.formats[0].second, m_media);
            addresses.push_back("http://www.youtube.com/watch?v=" + video.id);
            param = addresses.back();
        } else {
            param = "-option" + std::to_string(line) + "=";
            param.resize(1000, 'o');
        }
        bytes += param.size() + 2;
        argv.push_back(param);
    }
    ASSERT_GT(bytes, 4u << 20);

    TRunningProgram first({ Program() }, Environment("QT_QPA_PLATFORM=offscreen"), m_folder.File("first.txt"));
    ASSERT_TRUE(WaitForInstanceSocket()) << Log("first.txt");
    std::unique_ptr<TRunningProgram> second;
    {
        const TLargeStackLimit stack(64u << 20);
        if (!stack.Raised())
            GTEST_SKIP() << "the stack limit cannot be raised for so many arguments";
        second = std::make_unique<TRunningProgram>(argv, NoDisplay(), m_folder.File("second.txt"));
    }
    ASSERT_TRUE(second->Wait(30s)) << Log("second.txt");
    EXPECT_EQ(second->ExitCode(), 0) << Log("second.txt").substr(0, 2000);
    EXPECT_TRUE(Log("second.txt").empty()) << Log("second.txt").substr(0, 2000);

    EXPECT_TRUE(WaitForDownloads("Long", addresses.size())) << Log("first.txt");
    ASSERT_TRUE(first.Signal(SIGTERM));
    ASSERT_TRUE(first.Wait(30s)) << Log("first.txt");
    std::vector<std::string> pages;
    for (const TTestRequest& request : m_fake.RequestsTo("http://www.youtube.com/watch"))
        pages.push_back(request.target);
    EXPECT_EQ(pages, addresses);
}

} // namespace
