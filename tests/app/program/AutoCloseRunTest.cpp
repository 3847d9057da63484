// The built program with "내려받기가 끝나면 프로그램 끝내기" on: a download ends while an address that a second
// start handed over still waits for its page; the program stays, fetches it too and only then ends by itself.

#include "tests/common/FakeServices.h"
#include "tests/common/ProgramRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(AutoCloseRunTest, AnAddressHandedOverDuringTheLastDownloadIsFetchedBeforeTheEnd)
{
    TFakeServices fake;
    TProgramFolder folder;

    TFakeYouTubeVideo first;
    first.id = "autoClose01";
    first.title = "First";
    first.formats = { { 18, "http://media.test/autoclose/first.mp4" } };
    fake.AddYouTube(first);
    TFakeMedia firstMedia;
    for (size_t i = 0; i < (5u << 20); ++i)
        firstMedia.bytes.push_back(static_cast<char>((i * 131) >> 3));
    firstMedia.chunkDelayMs = 20;
    // Its last piece comes once the second page has been asked for, which answers four seconds later.
    firstMedia.endGate = std::make_shared<TGate>();
    fake.AddMedia(first.formats[0].second, firstMedia);

    TFakeYouTubeVideo second;
    second.id = "autoClose02";
    second.title = "Second";
    second.formats = { { 18, "http://media.test/autoclose/second.mp4" } };
    second.delayMs = 4000;
    fake.AddYouTube(second);
    TFakeMedia secondMedia;
    secondMedia.bytes.assign(300000, 's');
    fake.AddMedia(second.formats[0].second, secondMedia);

    folder.WriteUnattendedIni(fake.ProxyPort());
    const std::vector<std::string> env = folder.Environment({ "QT_QPA_PLATFORM=offscreen" });
    const std::string output = folder.File("first.txt");
    TRunningProgram program({ folder.Program(), "http://www.youtube.com/watch?v=" + first.id }, env, output);

    ASSERT_TRUE(Eventually([&] { return !fake.RequestsTo(first.formats[0].second).empty(); }, 60s))
        << ReadWholeFile(output);
    std::this_thread::sleep_for(1s);
    TRunningProgram secondStart(
        { folder.Program(), "http://www.youtube.com/watch?v=" + second.id }, env, folder.File("second.txt"));
    ASSERT_TRUE(secondStart.Wait(30s)) << ReadWholeFile(folder.File("second.txt"));
    EXPECT_EQ(secondStart.ExitCode(), 0) << ReadWholeFile(folder.File("second.txt"));
    const std::string secondPage = "http://www.youtube.com/watch?v=" + second.id;
    ASSERT_TRUE(Eventually([&] { return !fake.RequestsTo(secondPage).empty(); }, 30s)) << ReadWholeFile(output);
    firstMedia.endGate->Open();

    ASSERT_TRUE(program.Wait(60s)) << ReadWholeFile(output);
    EXPECT_EQ(program.ExitCode(), 0) << ReadWholeFile(output);
    ASSERT_TRUE(std::filesystem::exists(folder.Downloads() + "First.mp4")) << ReadWholeFile(output);
    EXPECT_TRUE(ReadWholeFile(folder.Downloads() + "First.mp4") == firstMedia.bytes);
    ASSERT_TRUE(std::filesystem::exists(folder.Downloads() + "Second.mp4")) << ReadWholeFile(output);
    EXPECT_TRUE(ReadWholeFile(folder.Downloads() + "Second.mp4") == secondMedia.bytes);
    EXPECT_EQ(fake.RequestsTo(secondPage).size(), 1u);
}

} // namespace
