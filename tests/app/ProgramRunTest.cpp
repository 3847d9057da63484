// The program run as a user runs it: a copy of the built program beside its own ini file, started under a
// virtual X server with a video address, downloading through the services' fake and ending by itself.

#include "tests/common/ProgramRun.h"
#include "tests/common/FakeServices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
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

TEST_F(ProgramRunTest, AnArgumentThatIsNoVideoAddressEndsTheProgramAtOnce)
{
    WriteWholeFile(m_folder.Ini(), "[OPTIONS]\nUpdateCheck=0\n");
    const TProgramRun run = RunProgram({ m_folder.Program(), "not-an-address.txt", "-h" },
        m_folder.Environment({ "QT_QPA_PLATFORM=offscreen" }), Output(), std::chrono::seconds(30));
    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(run.ExitCode, 0);
    // No window was made: the settings file was neither read into a window nor written back.
    EXPECT_EQ(ReadWholeFile(m_folder.Ini()), "[OPTIONS]\nUpdateCheck=0\n");
}

} // namespace
