// The program run as a user runs it: a copy of the built program beside its own ini file, started under a
// virtual X server with a video address, downloading through the services' fake and ending by itself.

#include "tests/common/ProgramRun.h"
#include "app/shell/MakerSite.h"
#include "app/shell/Startup.h"
#include "platform/text/CodePage.h"
#include "tests/common/FakeServices.h"
#include "tests/qtmain/KoreanCodePage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

class ProgramRunTest : public ::testing::Test {
protected:
    [[nodiscard]] std::string Output() const { return m_folder.File("output.txt"); }

    TProgramFolder m_folder;
};

TEST_F(ProgramRunTest, DownloadsTheAddressGivenOnTheCommandLineAndEnds)
{
    TFakeServices fake;
    TFakeYouTubeVideo video;
    video.id = "runRunRun01";
    video.title = "YouTube - Program &amp; run";
    video.formats = { { 18, "http://media.test/run/18.mp4" }, { 22, "http://media.test/run/22.mp4" } };
    fake.AddYouTube(video);
    TFakeMedia media;
    for (size_t i = 0; i < 3000000; ++i)
        media.bytes.push_back(static_cast<char>((i * 7919) >> 5));
    fake.AddMedia("http://media.test/run/22.mp4", media);
    m_folder.WriteUnattendedIni(fake.ProxyPort());

    const TProgramRun run
        = RunProgram({ "xvfb-run", "-a", m_folder.Program(), "http://www.youtube.com/watch?v=" + video.id },
            m_folder.Environment({ "QT_QPA_PLATFORM" }), Output(), std::chrono::seconds(90));
    ASSERT_TRUE(run.Ended) << ReadWholeFile(Output());
    EXPECT_EQ(run.ExitCode, 0) << ReadWholeFile(Output());
    const std::string file = m_folder.Downloads() + "Program & run.mp4";
    ASSERT_TRUE(std::filesystem::exists(file)) << ReadWholeFile(Output());
    EXPECT_TRUE(ReadWholeFile(file) == media.bytes);
    EXPECT_EQ(fake.RequestsTo("http://www.youtube.com/watch?v=" + video.id).size(), 1u);
}

TEST_F(ProgramRunTest, EveryAddressOfTheCommandLineIsFetchedInOrder)
{
    TFakeServices fake;
    TFakeMedia media;
    media.bytes.assign(100000, 'm');
    std::vector<std::string> addresses;
    for (const char* id : { "threeStart1", "threeStart2", "threeStart3" }) {
        TFakeYouTubeVideo video;
        video.id = id;
        video.title = std::string("YouTube - ") + id;
        video.formats = { { 18, std::string("http://media.test/three/") + id + ".mp4" } };
        fake.AddYouTube(video);
        fake.AddMedia(video.formats[0].second, media);
        addresses.push_back("http://www.youtube.com/watch?v=" + video.id);
    }
    // It stays open until the test ends it: the automatic close is not what is tried here.
    m_folder.WriteUnattendedIni(fake.ProxyPort());
    std::string ini = ReadWholeFile(m_folder.Ini());
    ini.replace(ini.find("AutoClose=1"), 11, "AutoClose=0");
    WriteWholeFile(m_folder.Ini(), ini);

    std::vector<std::string> argv = { m_folder.Program() };
    argv.insert(argv.end(), addresses.begin(), addresses.end());
    TRunningProgram program(argv, m_folder.Environment({ "QT_QPA_PLATFORM=offscreen" }), Output());
    EXPECT_TRUE(m_folder.WaitForDownloads({ "threeStart1.mp4", "threeStart2.mp4", "threeStart3.mp4" }))
        << ReadWholeFile(Output());
    ASSERT_TRUE(program.Signal(SIGTERM));
    ASSERT_TRUE(program.Wait(std::chrono::seconds(30))) << ReadWholeFile(Output());
    EXPECT_EQ(program.ExitCode(), 0) << ReadWholeFile(Output());

    // Each page once, in the order given.
    std::vector<std::string> pages;
    for (const TTestRequest& request : fake.RequestsTo("http://www.youtube.com/watch"))
        pages.push_back(request.target);
    EXPECT_EQ(pages, addresses) << ReadWholeFile(Output());
}

// A parameter longer than the program looks at: a video address, as copied with a long query.
std::string TooLongAddress()
{
    std::string address = "http://www.youtube.com/watch?v=abcdefghijk&list=";
    address.resize(1025, 'x');
    return address;
}

// Whether the text names the parameter too long as not taken: by its beginning and its length, not whole.
::testing::AssertionResult NamesTooLong(const std::string& text)
{
    const std::string address = TooLongAddress();
    if (text.find("\n  " + address.substr(0, 40)) == std::string::npos)
        return ::testing::AssertionFailure() << "its beginning is not named\n" << text;
    if (text.find("x… (1,025바이트)\n") == std::string::npos)
        return ::testing::AssertionFailure() << "its length is not named\n" << text;
    if (text.find(address.substr(0, 200)) != std::string::npos)
        return ::testing::AssertionFailure() << "it is named whole\n" << text;
    return ::testing::AssertionSuccess();
}

TEST_F(ProgramRunTest, AStartWithNoAddressItTakesSaysWhichAreTakenAndFails)
{
    WriteWholeFile(m_folder.Ini(), "[OPTIONS]\nUpdateCheck=0\n");
    // As copied from today's browser, a short link, a file name; and an option, which is no address meant. An
    // address too long to look at is not taken either.
    const std::vector<std::string> notTaken
        = { "https://www.youtube.com/watch?v=abcdefghijk", "youtu.be/abcdefghijk", "동영상.txt" };
    // The same as a shell under the Korean legacy locale passes them.
    std::vector<std::string> notTakenCp949;
    {
        const TKoreanCodePage korean;
        for (const std::string& p : notTaken)
            notTakenCp949.push_back(platform::Utf8ToCodePage(p));
    }
    std::string outputs[2];
    const char* const locales[] = { "C.UTF-8", "ko_KR.CP949" };
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(locales[i]);
        std::vector<std::string> argv = { m_folder.Program(), "-h", TooLongAddress() };
        const std::vector<std::string>& given = i == 0 ? notTaken : notTakenCp949;
        argv.insert(argv.end(), given.begin(), given.end());
        const std::string output = m_folder.File(std::string("output-") + locales[i] + ".txt");
        const TProgramRun run = RunProgram(argv,
            m_folder.Environment({ "QT_QPA_PLATFORM=offscreen", std::string("LC_ALL=") + locales[i] }), output,
            std::chrono::seconds(30));
        ASSERT_TRUE(run.Ended);
        EXPECT_EQ(run.ExitCode, 2) << ReadWholeFile(output);
        outputs[i] = ReadWholeFile(output);
        // No window was made: the settings file was neither read into a window nor written back.
        EXPECT_EQ(ReadWholeFile(m_folder.Ini()), "[OPTIONS]\nUpdateCheck=0\n");
        EXPECT_FALSE(std::filesystem::exists(m_folder.File("layout.ini")));
    }

    const std::string& text = outputs[0];
    EXPECT_EQ(text.rfind(NoVideoAddressText, 0), 0u) << text;
    for (const std::string& p : notTaken)
        EXPECT_NE(text.find("\n  " + p + "\n"), std::string::npos) << p << "\n" << text;
    EXPECT_TRUE(NamesTooLong(text));
    EXPECT_NE(text.find("\n1,024바이트보다 긴 인수는 받아들이지 않습니다.\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("-h"), std::string::npos) << text;
    for (const char* form : VideoAddressForms)
        EXPECT_NE(text.find(std::string("\n  ") + form + "\n"), std::string::npos) << form << "\n" << text;
    // The same text in the Korean legacy code page.
    const TKoreanCodePage korean;
    EXPECT_EQ(platform::CodePageToUtf8(outputs[1]), text);
}

TEST_F(ProgramRunTest, AnAddressTooLongIsNamedByTheFirstStartAndBySecondStartsAndLeftOut)
{
    WriteWholeFile(m_folder.Ini(), "[OPTIONS]\nUpdateCheck=0\n");
    // The first start with nothing else runs as designed: its window, empty.
    TRunningProgram first({ m_folder.Program(), TooLongAddress() },
        m_folder.Environment({ "QT_QPA_PLATFORM=offscreen", "LC_ALL=C.UTF-8" }), Output());
    ASSERT_TRUE(Eventually([&] { return m_folder.InstanceSocketExists(); })) << ReadWholeFile(Output());
    const std::string said
        = "VumbleDownloader는 1,024바이트보다 긴 인수를 받아들이지 않습니다. 받아들이지 않은 인수:\n";
    EXPECT_NE(ReadWholeFile(Output()).find(said), std::string::npos) << ReadWholeFile(Output());
    EXPECT_TRUE(NamesTooLong(ReadWholeFile(Output())));

    // A second start hands over what else it has, and says the same, in the code page of its locale.
    std::string outputs[2];
    const char* const locales[] = { "C.UTF-8", "ko_KR.CP949" };
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(locales[i]);
        const std::string output = m_folder.File(std::string("second-") + locales[i] + ".txt");
        const TProgramRun second = RunProgram({ m_folder.Program(), "-h", TooLongAddress() },
            m_folder.Environment(
                { "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", std::string("LC_ALL=") + locales[i] }),
            output, std::chrono::seconds(30));
        ASSERT_TRUE(second.Ended) << ReadWholeFile(output);
        EXPECT_EQ(second.ExitCode, 0) << ReadWholeFile(output);
        outputs[i] = ReadWholeFile(output);
    }
    EXPECT_EQ(outputs[0].rfind(said, 0), 0u) << outputs[0];
    EXPECT_TRUE(NamesTooLong(outputs[0]));
    // Nothing more: the address alone, on one line.
    EXPECT_EQ(std::count(outputs[0].begin(), outputs[0].end(), '\n'), 2) << outputs[0];
    {
        const TKoreanCodePage korean;
        EXPECT_EQ(platform::CodePageToUtf8(outputs[1]), outputs[0]);
    }

    // The instance got nothing to fetch, and ends as ever.
    ASSERT_TRUE(first.Signal(SIGTERM));
    ASSERT_TRUE(first.Wait(std::chrono::seconds(30))) << ReadWholeFile(Output());
    EXPECT_EQ(first.ExitCode(), 0) << ReadWholeFile(Output());
    EXPECT_TRUE(std::filesystem::is_empty(m_folder.Downloads()));
}

TEST(ProgramSignalTest, AnEndSignalEndsTheProgramThroughItsOrdinaryEnd)
{
    using namespace std::chrono_literals;
    TFakeServices fake;
    // The update check's answer is held back: the check date it put into the settings is saved only by the
    // program's end.
    TFakeMedia version;
    version.bytes = "1.32";
    version.headDelayMs = 10000;
    fake.AddMedia("http://" + MakerSite::DefaultHost + "/downloader/version.txt", version);

    TSignalRun runs[] = { { SIGTERM, {}, nullptr }, { SIGINT, {}, nullptr }, { SIGHUP, {}, nullptr } };
    // The three run side by side, each in its own folder, each downloading slowly.
    for (TSignalRun& run : runs) {
        TFakeYouTubeVideo video;
        video.id = "endSignal" + std::to_string(run.Signal) + (run.Signal < 10 ? "0" : "");
        video.title = "YouTube - Signal " + std::to_string(run.Signal);
        video.formats = { { 18, "http://media.test/signal/" + std::to_string(run.Signal) + ".mp4" } };
        fake.AddYouTube(video);
        TFakeMedia media;
        media.bytes.assign(4 << 20, 'v');
        media.chunkDelayMs = 250;
        fake.AddMedia(video.formats[0].second, media);
        WriteWholeFile(run.Folder.Ini(),
            "[NET]\nUseProxy=1\nProxyServer=127.0.0.1\nProxyPort=" + std::to_string(fake.ProxyPort())
                + "\n[OPTIONS]\nAutoDownload=1\nAutoClose=1\nSoundAfterComplete=0\nUpdateCheck=1\n"
                  "DefaultFolderPath="
                + run.Folder.Downloads() + "\n");
        run.Program = std::make_unique<TRunningProgram>(
            std::vector<std::string> { run.Folder.Program(), "http://www.youtube.com/watch?v=" + video.id },
            run.Folder.Environment({ "QT_QPA_PLATFORM=offscreen" }), run.Folder.File("output.txt"));
    }

    for (TSignalRun& run : runs) {
        SCOPED_TRACE(run.Signal);
        const std::string output = run.Folder.File("output.txt");
        ASSERT_TRUE(Eventually([&] { return HasFileWithData(run.Folder.Downloads()); }, 60s)) << ReadWholeFile(output);
        ASSERT_EQ(ReadWholeFile(run.Folder.Ini()).find("LastUpdateCheckTime"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(run.Folder.File("layout.ini")));

        ASSERT_TRUE(run.Program->Signal(run.Signal));
        // No question: none could be answered here.
        ASSERT_TRUE(run.Program->Wait(30s)) << ReadWholeFile(output);
        EXPECT_EQ(run.Program->ExitCode(), 0) << ReadWholeFile(output);
        // The download was cancelled and its temporary file removed; the layout and the changed settings were
        // saved.
        EXPECT_FALSE(HasFileWithData(run.Folder.Downloads())) << ReadWholeFile(output);
        EXPECT_TRUE(std::filesystem::exists(run.Folder.File("layout.ini")));
        EXPECT_NE(ReadWholeFile(run.Folder.Ini()).find("LastUpdateCheckTime="), std::string::npos);
        EXPECT_EQ(ReadWholeFile(run.Folder.Ini()).find("LastUpdateCheckTime=\n"), std::string::npos);
    }
}

} // namespace
