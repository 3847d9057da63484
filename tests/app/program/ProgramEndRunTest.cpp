// The program's end as a user meets it, with the built program in a process of its own: an end signal while
// page requests and a browser pass are in flight, while a box is open (the first-run question, a failure), or
// while the settings cannot be saved, ends it at once with no box and no further request; settings that cannot
// be saved show their box when the user closed the window; files the user made read-only stay as they are; a
// first start without a display ends with a message instead of an abort.

#include "app/shell/Startup.h"
#include "tests/common/FakeServices.h"
#include "tests/common/ProgramRun.h"
#include "tests/common/XServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;

const std::string YouTubeWatch = "http://www.youtube.com/watch?v=";
const std::string NicoVideoWatch = "http://www.nicovideo.jp/watch/";
// Far longer than any wait of the tests: the answer comes only when the fake closes.
constexpr int Unanswered = 600000;
// Generous, to catch a hang; the program's end takes well under a second.
constexpr auto EndLimit = 10s;

// A text as it reaches standard error: LF for every line break.
std::string AsWritten(std::string text)
{
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;)
        text.replace(at, 2, "\n");
    return text;
}

std::string SignalName(int sig)
{
    return sig == SIGTERM ? "SIGTERM" : sig == SIGINT ? "SIGINT" : "SIGHUP";
}

// Every file under the folder that holds the text.
std::vector<std::string> FilesHolding(const std::string& folder, const std::string& text)
{
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec))
        if (entry.is_regular_file() && ReadWholeFile(entry.path().string()).find(text) != std::string::npos)
            files.push_back(entry.path().string());
    return files;
}

// The program on a real X server with a window manager, where the test sees its boxes as a user would.
class ProgramEndOnXTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_server.Display().empty()) << m_server.Log();
        ASSERT_TRUE(m_x.Connected());
    }
    [[nodiscard]] std::vector<std::string> Environment(const TProgramFolder& folder) const
    {
        return folder.Environment({ "DISPLAY=" + m_server.Display(), "QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY" });
    }
    // The program in the folder, once it has asked the maker's site for the version file and shows its window;
    // `window` stays XCB_NONE when either does not come.
    std::unique_ptr<TRunningProgram> StartWithTheCheckInFlight(
        const TFakeServices& fake, const TProgramFolder& folder, xcb_window_t& window)
    {
        window = XCB_NONE;
        const size_t asked = fake.RequestsTo("http://www.tandry.net/").size();
        auto program = std::make_unique<TRunningProgram>(
            std::vector<std::string> { folder.Program() }, Environment(folder), folder.File("output.txt"));
        if (Eventually([&] { return fake.RequestsTo("http://www.tandry.net/").size() > asked; }))
            Eventually([&] { return (window = m_x.ClientOf(program->Pid())) != XCB_NONE; });
        return program;
    }
    // Whether the program shows a window of that title.
    bool Shows(const TRunningProgram& program, const std::string& title)
    {
        for (const std::string& t : m_x.ClientTitlesOf(program.Pid()))
            if (t == title)
                return true;
        return false;
    }

    TTempDir m_logs;
    const TXServer m_server { m_logs.Path().string(), true };
    TXcb m_x { m_server.Display().c_str() };
};

TEST_F(ProgramEndOnXTest, AnEndSignalDuringTheFirstRunQuestionEndsTheProgramAndWritesNothing)
{
    for (const int sig : { SIGTERM, SIGINT, SIGHUP }) {
        SCOPED_TRACE(SignalName(sig));
        // No settings file: a first run, which offers the browser's context-menu entry while the window is made.
        TProgramFolder folder;
        const std::string output = folder.File("output.txt");
        TRunningProgram program({ folder.Program() }, Environment(folder), output);
        ASSERT_TRUE(Eventually([&] { return Shows(program, "경고"); })) << ReadWholeFile(output);

        ASSERT_TRUE(program.Signal(sig));
        ASSERT_TRUE(program.Wait(EndLimit)) << "the question holds the end\n" << ReadWholeFile(output);
        EXPECT_EQ(program.ExitCode(), 0) << ReadWholeFile(output);
        // Unanswered: no registry key, no script, and no settings file, so that the next start asks again; and
        // no layout of a window that was never on screen.
        EXPECT_TRUE(FilesHolding(folder.File("config"), "MenuExt").empty());
        EXPECT_FALSE(std::filesystem::exists(folder.File("IEMenu")));
        EXPECT_FALSE(std::filesystem::exists(folder.Ini()));
        EXPECT_FALSE(std::filesystem::exists(folder.File("layout.ini")));
    }
}

// A settings file whose update check is in flight: the check changed the settings at its start, and its answer
// never comes, so that the end saves them.
std::string SettingsChangedByTheUpdateCheck(const TFakeServices& fake)
{
    return "[NET]\nUseProxy=1\nProxyServer=127.0.0.1\nProxyPort=" + std::to_string(fake.ProxyPort())
        + "\n[OPTIONS]\nUpdateCheck=1\n";
}

void HoldTheVersionFile(TFakeServices& fake)
{
    TFakeMedia version;
    version.bytes = "1.32";
    version.headDelayMs = Unanswered;
    fake.AddMedia("http://www.tandry.net/downloader/version.txt", version);
}

struct TUnsavedEndCase {
    const char* Name;
    bool CloseWindow; // the user closes the window; else an end signal ends the program
    bool AnswerBox; // the box is answered; else an end signal comes while it is open
};

TEST_F(ProgramEndOnXTest, SettingsThatCannotBeSavedShowTheirBoxOnlyWhenTheUserClosedTheWindow)
{
    TFakeServices fake;
    HoldTheVersionFile(fake);
    const TUnsavedEndCase cases[] = {
        { "the window closed, the box answered", true, true },
        { "the window closed, an end signal while the box is open", true, false },
        { "an end signal", false, false },
    };
    for (const TUnsavedEndCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TProgramFolder folder;
        WriteWholeFile(folder.Ini(), SettingsChangedByTheUpdateCheck(fake));
        const std::string output = folder.File("output.txt");
        xcb_window_t window = XCB_NONE;
        const auto started = StartWithTheCheckInFlight(fake, folder, window);
        ASSERT_NE(window, XCB_NONE) << ReadWholeFile(output);
        TRunningProgram& program = *started;
        // What the settings are saved to is a folder now: the save fails whoever runs the program.
        std::filesystem::remove(folder.Ini());
        std::filesystem::create_directory(folder.Ini());

        if (c.CloseWindow) {
            m_x.CloseWindow(window);
            xcb_window_t box = XCB_NONE;
            ASSERT_TRUE(Eventually([&] {
                box = m_x.ClientOf(program.Pid());
                return box != XCB_NONE && box != window;
            })) << "no box\n"
                << ReadWholeFile(output);
            EXPECT_FALSE(program.Wait(500ms)) << "the box holds the end until it is answered";
            if (c.AnswerBox)
                m_x.CloseWindow(box);
            else
                ASSERT_TRUE(program.Signal(SIGTERM));
        } else {
            ASSERT_TRUE(program.Signal(SIGTERM));
        }
        ASSERT_TRUE(program.Wait(EndLimit)) << "a box holds the end\n" << ReadWholeFile(output);
        EXPECT_EQ(program.ExitCode(), 0) << ReadWholeFile(output);
        // The text of a box nobody saw is on standard error.
        EXPECT_EQ(ReadWholeFile(output).find("ERROR(FormDestroy)") != std::string::npos, !c.CloseWindow)
            << ReadWholeFile(output);
        EXPECT_TRUE(std::filesystem::is_directory(folder.Ini()));
    }
}

TEST_F(ProgramEndOnXTest, ReadOnlyFilesStayAsTheyStandAndTheEndSaysSoOnStandardError)
{
    TFakeServices fake;
    HoldTheVersionFile(fake);
    for (const bool closeWindow : { true, false }) {
        SCOPED_TRACE(closeWindow ? "the window closed" : "an end signal");
        TProgramFolder folder;
        const std::string settings = SettingsChangedByTheUpdateCheck(fake);
        const std::string layout = "[ExtraOptions]\nLeft=40\nTop=30\nWidth=600\nHeight=280\n";
        WriteWholeFile(folder.Ini(), settings);
        WriteWholeFile(folder.File("layout.ini"), layout);
        for (const std::string& file : { folder.Ini(), folder.File("layout.ini") })
            ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
        const std::string output = folder.File("output.txt");
        xcb_window_t window = XCB_NONE;
        const auto started = StartWithTheCheckInFlight(fake, folder, window);
        ASSERT_NE(window, XCB_NONE) << ReadWholeFile(output);
        TRunningProgram& program = *started;

        if (closeWindow)
            m_x.CloseWindow(window);
        else
            ASSERT_TRUE(program.Signal(SIGTERM));
        ASSERT_TRUE(program.Wait(EndLimit)) << ReadWholeFile(output);
        EXPECT_EQ(program.ExitCode(), 0) << ReadWholeFile(output);
        const std::string said = ReadWholeFile(output);
        EXPECT_NE(said.find("vumble.ini 파일이 읽기 전용이라 바뀐 설정을 저장하지 않습니다."), std::string::npos)
            << said;
        EXPECT_NE(said.find("layout.ini 파일이 읽기 전용이라 창의 배치를 저장하지 않습니다."), std::string::npos)
            << said;
        EXPECT_EQ(ReadWholeFile(folder.Ini()), settings);
        EXPECT_EQ(ReadWholeFile(folder.File("layout.ini")), layout);
        for (const std::string& file : { folder.Ini(), folder.File("layout.ini") }) {
            struct stat st { };
            ASSERT_EQ(::stat(file.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0444u) << file;
        }
    }
}

TEST_F(ProgramEndOnXTest, AnEndSignalWhileAFailureIsShownEndsWithoutTheNextQueuedRequest)
{
    TFakeServices fake;
    for (const int sig : { SIGTERM, SIGINT, SIGHUP }) {
        SCOPED_TRACE(SignalName(sig));
        // The first page fails once the second address waits behind it on the page lane.
        const std::string first = "endFailed" + std::to_string(sig + 10);
        const std::string second = "endWaits" + std::to_string(sig + 100);
        TFakeYouTubeVideo failing;
        failing.id = first;
        failing.status = 404;
        failing.delayMs = 2000;
        fake.AddYouTube(failing);
        TFakeYouTubeVideo waiting;
        waiting.id = second;
        waiting.title = "YouTube - waits";
        waiting.formats = { { 18, "http://media.test/end/" + second + ".mp4" } };
        fake.AddYouTube(waiting);

        TProgramFolder folder;
        folder.WriteUnattendedIni(fake.ProxyPort());
        const std::string output = folder.File("output.txt");
        const auto environment = Environment(folder);
        // One hand-over with both addresses: the first goes out, the second waits for the lane.
        TRunningProgram program({ folder.Program(), "-h" }, environment, output);
        ASSERT_TRUE(Eventually([&] { return Shows(program, "VumbleDownloader"); })) << ReadWholeFile(output);
        ASSERT_TRUE(RunProgram({ folder.Program(), "-h", YouTubeWatch + first, YouTubeWatch + second }, environment,
            folder.File("second.txt"), 30s)
                        .Ended);
        ASSERT_TRUE(Eventually([&] { return Shows(program, "오류"); })) << ReadWholeFile(output);
        ASSERT_TRUE(fake.RequestsTo(YouTubeWatch + second).empty()) << "the second address did not wait";

        ASSERT_TRUE(program.Signal(sig));
        ASSERT_TRUE(program.Wait(EndLimit)) << "the box holds the end\n" << ReadWholeFile(output);
        EXPECT_EQ(program.ExitCode(), 0) << ReadWholeFile(output);
        EXPECT_TRUE(fake.RequestsTo(YouTubeWatch + second).empty());
    }
}

// The first ten characters of a run's YouTube ids.
std::string FlightId(int sig)
{
    return "endFlight" + std::to_string(sig % 10);
}

TEST(ProgramEndRunTest, AnEndSignalWithRequestsInFlightEndsWithoutABoxOrAnotherRequest)
{
    TFakeServices fake;
    TSignalRun runs[] = { { SIGTERM, {}, nullptr }, { SIGINT, {}, nullptr }, { SIGHUP, {}, nullptr } };
    for (TSignalRun& run : runs) {
        // The first page is held back; two more wait behind it on the page lane, a NicoVideo page is in the
        // hidden browser.
        for (const char* suffix : { "a", "b", "c" }) {
            TFakeYouTubeVideo video;
            video.id = FlightId(run.Signal) + suffix;
            video.title = "YouTube - " + video.id;
            video.formats = { { 18, "http://media.test/end/" + video.id + ".mp4" } };
            video.delayMs = Unanswered;
            fake.AddYouTube(video);
        }
        TFakeNicoVideo nico;
        nico.id = "sm" + std::to_string(900 + run.Signal);
        nico.title = "end - niconico";
        nico.delayMs = Unanswered;
        fake.AddNicoVideo(nico);
        run.Folder.WriteUnattendedIni(fake.ProxyPort());
        run.Program = std::make_unique<TRunningProgram>(
            std::vector<std::string> { run.Folder.Program(), YouTubeWatch + FlightId(run.Signal) + "a" },
            run.Folder.Environment({ "QT_QPA_PLATFORM=offscreen" }), run.Folder.File("output.txt"));
    }
    for (TSignalRun& run : runs) {
        const std::string base = FlightId(run.Signal);
        ASSERT_TRUE(Eventually([&] { return !fake.RequestsTo(YouTubeWatch + base + "a").empty(); }))
            << ReadWholeFile(run.Folder.File("output.txt"));
        // A second start hands the rest over.
        const TProgramRun second
            = RunProgram({ run.Folder.Program(), "-h", YouTubeWatch + base + "b", YouTubeWatch + base + "c",
                             NicoVideoWatch + "sm" + std::to_string(900 + run.Signal) },
                run.Folder.Environment({ "QT_QPA_PLATFORM=offscreen" }), run.Folder.File("second.txt"), 30s);
        ASSERT_TRUE(second.Ended);
        ASSERT_TRUE(Eventually([&] {
            return !fake.RequestsTo(NicoVideoWatch + "sm" + std::to_string(900 + run.Signal)).empty();
        })) << ReadWholeFile(run.Folder.File("output.txt"));
    }

    for (TSignalRun& run : runs) {
        SCOPED_TRACE(SignalName(run.Signal));
        const std::string base = FlightId(run.Signal);
        const std::string output = run.Folder.File("output.txt");
        // Nothing else starts before the signal: the page lane and the browser lane are both held.
        const size_t before = fake.Requests().size();
        ASSERT_TRUE(run.Program->Signal(run.Signal));
        ASSERT_TRUE(run.Program->Wait(EndLimit)) << "a box holds the end\n" << ReadWholeFile(output);
        EXPECT_EQ(run.Program->ExitCode(), 0) << ReadWholeFile(output);
        EXPECT_TRUE(fake.RequestsTo(YouTubeWatch + base + "b").empty());
        EXPECT_TRUE(fake.RequestsTo(YouTubeWatch + base + "c").empty());
        // The cancelled requests were no failures: nothing was reported as one.
        EXPECT_EQ(ReadWholeFile(output).find("내용 가져오지 못함"), std::string::npos) << ReadWholeFile(output);
        // The other runs go on meanwhile, but none of them starts anything new either.
        EXPECT_EQ(fake.Requests().size(), before);
    }
}

TEST(ProgramEndRunTest, SettingsThatCannotBeSavedAtTheEndAreToldOnStandardErrorAndTheEndGoesOn)
{
    TFakeServices fake;
    // The check stays in flight, so that the settings it changed are still unsaved at the end.
    TFakeMedia version;
    version.bytes = "1.32";
    version.headDelayMs = Unanswered;
    fake.AddMedia("http://www.tandry.net/downloader/version.txt", version);
    TSignalRun runs[] = { { SIGTERM, {}, nullptr }, { SIGINT, {}, nullptr }, { SIGHUP, {}, nullptr } };
    for (TSignalRun& run : runs) {
        // The update check changes the settings at its start, so that the end saves them.
        WriteWholeFile(run.Folder.Ini(),
            "[NET]\nUseProxy=1\nProxyServer=127.0.0.1\nProxyPort=" + std::to_string(fake.ProxyPort())
                + "\n[OPTIONS]\nUpdateCheck=1\n");
        run.Program = std::make_unique<TRunningProgram>(std::vector<std::string> { run.Folder.Program() },
            run.Folder.Environment({ "QT_QPA_PLATFORM=offscreen" }), run.Folder.File("output.txt"));
    }
    ASSERT_TRUE(Eventually([&] { return fake.RequestsTo("http://www.tandry.net/").size() == std::size(runs); }));

    for (TSignalRun& run : runs) {
        SCOPED_TRACE(SignalName(run.Signal));
        const std::string output = run.Folder.File("output.txt");
        // What the settings are saved to is a folder now: the save fails whoever runs the program.
        std::filesystem::remove(run.Folder.Ini());
        std::filesystem::create_directory(run.Folder.Ini());
        ASSERT_TRUE(run.Program->Signal(run.Signal));
        // Further signals while it ends: it ends all the same, through its ordinary end.
        for (const int more : { SIGTERM, SIGINT, SIGHUP })
            run.Program->Signal(more);
        ASSERT_TRUE(run.Program->Wait(EndLimit)) << "a box holds the end\n" << ReadWholeFile(output);
        EXPECT_EQ(run.Program->ExitCode(), 0) << ReadWholeFile(output);
        EXPECT_NE(ReadWholeFile(output).find("ERROR(FormDestroy)"), std::string::npos) << ReadWholeFile(output);
        EXPECT_TRUE(std::filesystem::is_directory(run.Folder.Ini()));
        EXPECT_TRUE(std::filesystem::exists(run.Folder.File("layout.ini")));
    }
}

// An X display with nothing behind it.
std::string UnreachableDisplay()
{
    for (int n = 971;; ++n)
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)))
            return ":" + std::to_string(n);
}

struct TNoDisplayCase {
    const char* Name;
    std::vector<std::string> Environment;
    const char* Text;
};

TEST(ProgramEndRunTest, AFirstStartWithoutADisplayEndsWithAMessageAndStatusOne)
{
    const TNoDisplayCase cases[] = {
        { "nothing names a display", { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" }, NoDisplayText },
        { "an X display that cannot be reached",
            { "DISPLAY=" + UnreachableDisplay(), "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" }, PlatformFailedText },
        { "a Wayland display that cannot be reached",
            { "DISPLAY", "WAYLAND_DISPLAY=vumble-nowhere", "XDG_SESSION_TYPE=wayland", "QT_QPA_PLATFORM" },
            PlatformFailedText },
        // Not the display: Qt's own message says what is missing.
        { "a platform plugin that does not exist", { "QT_QPA_PLATFORM=vumble-nowhere" }, PlatformFailedText },
    };
    for (const TNoDisplayCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TProgramFolder folder;
        WriteWholeFile(folder.Ini(), "[OPTIONS]\nUpdateCheck=0\n");
        const std::string output = folder.File("output.txt");
        const TProgramRun run = RunProgram(
            { folder.Program(), YouTubeWatch + "noDisplay01" }, folder.Environment(c.Environment), output, 30s);
        ASSERT_TRUE(run.Ended) << ReadWholeFile(output);
        // An exit, not a signal: no abort, no core file.
        EXPECT_EQ(run.ExitCode, 1) << ReadWholeFile(output);
        const std::string text = ReadWholeFile(output);
        const size_t at = text.find(AsWritten(c.Text));
        ASSERT_NE(at, std::string::npos) << text;
        if (c.Text == PlatformFailedText) {
            // Qt's own message follows on the next line.
            const std::string after = text.substr(at + AsWritten(c.Text).size());
            EXPECT_NE(
                after.find("\nThis application failed to start because no Qt platform plugin could be initialized"),
                std::string::npos)
                << text;
        }
        EXPECT_EQ(ReadWholeFile(folder.Ini()), "[OPTIONS]\nUpdateCheck=0\n");
    }
}

} // namespace
