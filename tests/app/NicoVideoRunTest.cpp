// The program run as a user runs it on a NicoVideo address that needs a login: a copy of the built program
// beside an ini file with the account, started under a virtual X server, signing in through its hidden
// browser, downloading through the services' fake and ending by itself.

#include "queue/UConfig.h"
#include "tests/common/FakeServices.h"
#include "tests/common/ProgramRun.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(NicoVideoRunTest, SignsInDownloadsTheAddressGivenOnTheCommandLineAndEnds)
{
    // A private temp folder keeps the run apart from the user's own folders; the runtime folder
    // gets owner-only permissions, as an XDG runtime directory requires.
    TTempDir dir;
    const std::string program = dir.File("vumble");
    std::filesystem::copy_file(std::string(VUMBLE_BINARY_DIR) + "/vumble", program);
    for (const char* name : { "downloads", "config", "cache", "runtime" })
        std::filesystem::create_directory(dir.Path() / name);
    std::filesystem::permissions(dir.Path() / "runtime", std::filesystem::perms::owner_all);

    TFakeServices fake;
    // The password holds a space and an ampersand, so the test also checks how the login form
    // encodes them.
    fake.SetNicoVideoAccount("runner@example.jp", "run & pass");
    // The title carries an HTML entity and the site's suffix; the expected file name has the
    // entity decoded and the suffix dropped.
    TFakeNicoVideo video { "sm4649", "走る &amp; 保存 ‐ ニコニコ動画(原宿)", "mp4", "http://smile.test/smile?m=4649.1",
        false, false };
    fake.AddNicoVideo(video);
    TFakeMedia media;
    for (size_t i = 0; i < 2000000; ++i)
        media.bytes.push_back(static_cast<char>((i * 7919) >> 5));
    // The media is served only with the session cookie and the getflv referer, so the download
    // works only after a login.
    media.requiredCookie = fake.NicoVideoSession();
    media.requiredReferer = "http://flapi.nicovideo.jp/api/getflv/sm4649";
    fake.AddMedia(video.mediaURL, media);

    std::string password;
    // The ini holds the password in the form that TConfig::CryptString gives.
    TConfig::CryptString("run & pass", false, password);
    const std::string downloads = dir.File("downloads") + "/";
    // With AutoDownload and AutoClose set, the run ends by itself; UpdateCheck=0 and
    // SoundAfterComplete=0 keep it from doing anything more.
    WriteWholeFile(dir.File("vumble.ini"),
        "[NET]\nUseProxy=1\nProxyServer=127.0.0.1\nProxyPort=" + std::to_string(fake.ProxyPort())
            + "\n[OPTIONS]\nAutoDownload=1\nAutoClose=1\nSoundAfterComplete=0\nUpdateCheck=0\nDefaultFolderPath="
            + downloads + "\nNicoVideoAccount=runner@example.jp\nNicoVideoPassword=" + password + "\n");

    const std::string output = dir.File("output.txt");
    // The XDG folders point into the temp folder, and the fake's CA bundle lets the HTTPS login
    // verify; the run is given 90 s.
    const TProgramRun run = RunProgram({ "xvfb-run", "-a", program, "http://www.nicovideo.jp/watch/sm4649" },
        { "XDG_CONFIG_HOME=" + dir.File("config"), "XDG_CACHE_HOME=" + dir.File("cache"),
            "XDG_RUNTIME_DIR=" + dir.File("runtime"), "CURL_CA_BUNDLE=" + fake.CaFile(), "QT_QPA_PLATFORM",
            "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy" },
        output, std::chrono::seconds(90));
    ASSERT_TRUE(run.Ended) << ReadWholeFile(output);
    EXPECT_EQ(run.ExitCode, 0) << ReadWholeFile(output);
    const std::string file = downloads + "走る & 保存.mp4";
    ASSERT_TRUE(std::filesystem::exists(file)) << ReadWholeFile(output);
    EXPECT_TRUE(ReadWholeFile(file) == media.bytes);

    const auto logins = fake.RequestsTo("https://secure.nicovideo.jp/secure/login?site=niconico");
    ASSERT_EQ(logins.size(), 1u);
    // The form body percent-encodes the '@', the '.', the space and the '&'.
    EXPECT_EQ(logins[0].body, "mail=runner%40example%2Ejp&password=run%20%26%20pass");
    EXPECT_EQ(fake.RequestsTo("http://flapi.nicovideo.jp/api/getflv/sm4649").size(), 1u);
    // One request each: a single getflv lookup and a single media download.
    EXPECT_EQ(fake.RequestsTo(video.mediaURL).size(), 1u);
}

} // namespace
