// The program run as a user runs it on a NicoVideo address that needs a login: a copy of the built program
// beside an ini file with the account, started under a virtual X server, signing in through its hidden
// browser, downloading through the services' fake and ending by itself.

#include "queue/UConfig.h"
#include "tests/common/FakeServices.h"
#include "tests/common/ProgramRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(NicoVideoRunTest, SignsInDownloadsTheAddressGivenOnTheCommandLineAndEnds)
{
    TProgramFolder folder;

    TFakeServices fake;
    fake.SetNicoVideoAccount("runner@example.jp", "run & pass");
    TFakeNicoVideo video;
    video.id = "sm4649";
    video.title = "走る &amp; 保存 ‐ ニコニコ動画(原宿)";
    video.movieType = "mp4";
    video.mediaURL = "http://smile.test/smile?m=4649.1";
    fake.AddNicoVideo(video);
    TFakeMedia media;
    for (size_t i = 0; i < 2000000; ++i)
        media.bytes.push_back(static_cast<char>((i * 7919) >> 5));
    media.requiredCookie = fake.NicoVideoSession();
    media.requiredReferer = "http://flapi.nicovideo.jp/api/getflv/sm4649";
    fake.AddMedia(video.mediaURL, media);

    std::string password;
    TConfig::CryptString("run & pass", false, password);
    folder.WriteUnattendedIni(
        fake.ProxyPort(), "NicoVideoAccount=runner@example.jp\nNicoVideoPassword=" + password + "\n");

    const std::string output = folder.File("output.txt");
    const TProgramRun run = RunProgram({ "xvfb-run", "-a", folder.Program(), "http://www.nicovideo.jp/watch/sm4649" },
        folder.Environment({ "CURL_CA_BUNDLE=" + fake.CaFile(), "QT_QPA_PLATFORM" }), output, std::chrono::seconds(90));
    ASSERT_TRUE(run.Ended) << ReadWholeFile(output);
    EXPECT_EQ(run.ExitCode, 0) << ReadWholeFile(output);
    const std::string file = folder.Downloads() + "走る & 保存.mp4";
    ASSERT_TRUE(std::filesystem::exists(file)) << ReadWholeFile(output);
    EXPECT_TRUE(ReadWholeFile(file) == media.bytes);

    const auto logins = fake.RequestsTo("https://secure.nicovideo.jp/secure/login?site=niconico");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].body, "mail=runner%40example%2Ejp&password=run%20%26%20pass");
    EXPECT_EQ(fake.RequestsTo("http://flapi.nicovideo.jp/api/getflv/sm4649").size(), 1u);
    EXPECT_EQ(fake.RequestsTo(video.mediaURL).size(), 1u);
}

} // namespace
