// The built program with a page whose title is a megabyte without blanks in its log: an end signal still ends
// it at once, through its ordinary end.

#include "tests/common/FakeServices.h"
#include "tests/common/ProgramRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>

namespace {

TEST(LogRunTest, AnEndSignalDoesNotWaitForAMegabyteTitleInTheLog)
{
    using namespace std::chrono_literals;
    TFakeServices fake;
    TFakeYouTubeVideo video;
    video.id = "longTitle01";
    // The page and the title both go to the log, each a line of a megabyte without a blank.
    video.title = "YouTube - ";
    while (video.title.size() < (1 << 20))
        video.title += "동영상제목title";
    video.formats = { { 18, "http://media.test/long/18.mp4" } };
    fake.AddYouTube(video);
    // A download that keeps running until the signal.
    TFakeMedia media;
    media.bytes.assign(4 << 20, 'v');
    media.chunkDelayMs = 250;
    fake.AddMedia(video.formats[0].second, media);
    TProgramFolder folder;
    folder.WriteUnattendedIni(fake.ProxyPort());
    const std::string output = folder.File("output.txt");

    TRunningProgram program({ folder.Program(), "http://www.youtube.com/watch?v=" + video.id },
        folder.Environment({ "QT_QPA_PLATFORM=offscreen" }), output);
    // The download starts once the page has been analysed and logged.
    ASSERT_TRUE(Eventually([&] { return HasFileWithData(folder.Downloads()); }, 60s)) << ReadWholeFile(output);

    ASSERT_TRUE(program.Signal(SIGTERM));
    // A few seconds at most: the bound catches a program that waits for its log.
    ASSERT_TRUE(program.Wait(5s)) << ReadWholeFile(output);
    EXPECT_EQ(program.ExitCode(), 0) << ReadWholeFile(output);
    // The ordinary end: the download cancelled and its temporary file removed, the layout saved.
    EXPECT_FALSE(HasFileWithData(folder.Downloads())) << ReadWholeFile(output);
    EXPECT_TRUE(std::filesystem::exists(folder.File("layout.ini")));
}

} // namespace
