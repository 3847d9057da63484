// The program's end as a user meets it, with the built program in a process of its own: an end signal while
// page requests and a browser pass are in flight, or while the settings cannot be saved, ends it at once with no
// box and no further request; a first start without a display ends with a message instead of an abort.

#include "app/shell/Startup.h"
#include "tests/common/FakeServices.h"
#include "tests/common/ProgramRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

const std::string YouTubeWatch = "http://www.youtube.com/watch?v=";
const std::string NicoVideoWatch = "http://www.nicovideo.jp/watch/";
// Far longer than any wait of the tests: the answer comes only when the fake closes.
constexpr int Unanswered = 600000;
// Generous, to catch a hang; the program's end takes well under a second.
constexpr auto EndLimit = 10s;

bool Eventually(const std::function<bool()>& condition, std::chrono::seconds limit = 30s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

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

TEST(ProgramEndRunTest, AnEndSignalWithRequestsInFlightEndsWithoutABoxOrAnotherRequest)
{
    TFakeServices fake;
    struct TRun {
        int Signal;
        TProgramFolder Folder;
        std::unique_ptr<TRunningProgram> Program;
        std::string Id;
    };
    TRun runs[] = { { SIGTERM, {}, nullptr, "endFlight15" }, { SIGINT, {}, nullptr, "endFlight02" },
        { SIGHUP, {}, nullptr, "endFlight01" } };
    for (TRun& run : runs) {
        // The first page is held back; two more wait behind it on the page lane, a NicoVideo page is in the
        // hidden browser.
        for (const char* suffix : { "a", "b", "c" }) {
            TFakeYouTubeVideo video;
            video.id = run.Id.substr(0, 10) + suffix;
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
            std::vector<std::string> { run.Folder.Program(), YouTubeWatch + run.Id.substr(0, 10) + "a" },
            run.Folder.Environment({ "QT_QPA_PLATFORM=offscreen" }), run.Folder.File("output.txt"));
    }
    for (TRun& run : runs) {
        const std::string base = run.Id.substr(0, 10);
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

    for (TRun& run : runs) {
        SCOPED_TRACE(SignalName(run.Signal));
        const std::string base = run.Id.substr(0, 10);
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
    struct TRun {
        int Signal;
        TProgramFolder Folder;
        std::unique_ptr<TRunningProgram> Program;
    };
    TRun runs[] = { { SIGTERM, {}, nullptr }, { SIGINT, {}, nullptr }, { SIGHUP, {}, nullptr } };
    for (TRun& run : runs) {
        // The update check changes the settings at its start, so that the end saves them.
        WriteWholeFile(run.Folder.Ini(),
            "[NET]\nUseProxy=1\nProxyServer=127.0.0.1\nProxyPort=" + std::to_string(fake.ProxyPort())
                + "\n[OPTIONS]\nUpdateCheck=1\n");
        run.Program = std::make_unique<TRunningProgram>(std::vector<std::string> { run.Folder.Program() },
            run.Folder.Environment({ "QT_QPA_PLATFORM=offscreen" }), run.Folder.File("output.txt"));
    }
    ASSERT_TRUE(Eventually([&] { return fake.RequestsTo("http://www.tandry.net/").size() == std::size(runs); }));

    for (TRun& run : runs) {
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
};

TEST(ProgramEndRunTest, AFirstStartWithoutADisplayEndsWithAMessageAndStatusOne)
{
    const TNoDisplayCase cases[] = {
        { "nothing names a display", { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" } },
        { "an X display that cannot be reached",
            { "DISPLAY=" + UnreachableDisplay(), "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" } },
        { "a Wayland display that cannot be reached",
            { "DISPLAY", "WAYLAND_DISPLAY=vumble-nowhere", "XDG_SESSION_TYPE=wayland", "QT_QPA_PLATFORM" } },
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
        EXPECT_NE(ReadWholeFile(output).find(AsWritten(NoDisplayText)), std::string::npos) << ReadWholeFile(output);
        EXPECT_EQ(ReadWholeFile(folder.Ini()), "[OPTIONS]\nUpdateCheck=0\n");
    }
}

} // namespace
