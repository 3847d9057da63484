// The fake of both services for scripts/try.sh: one YouTube video, one NicoVideo video that needs a sign-in,
// and the test account that signs in, served through the program's proxy setting on 127.0.0.1 until SIGTERM,
// SIGINT or SIGHUP.
//
// Prints "name=value" lines (the proxy port, the certificate authority that the sign-in's TLS needs, the two
// addresses and the account with its password as the settings file stores it), then "ready", then one line
// per request the program sends.

#include "queue/UConfig.h"
#include "tests/common/FakeServices.h"
#include "tests/common/SiteFixture.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

namespace {

volatile std::sig_atomic_t Stop = 0;

void OnSignal(int)
{
    Stop = 1;
}

// Four megabytes in pieces of 64 KiB, a little slower than the network: the list shows the progress.
TFakeMedia SlowMedia(unsigned seed)
{
    TFakeMedia media;
    media.bytes = MediaBytes(4u << 20, seed);
    media.chunkDelayMs = 40;
    return media;
}

} // namespace

int main()
{
    for (int sig : { SIGTERM, SIGINT, SIGHUP })
        std::signal(sig, OnSignal);

    TFakeServices fake;
    const std::string mail = "try@example.jp";
    const std::string password = "try & see";
    fake.SetNicoVideoAccount(mail, password);

    TFakeNicoVideo nico;
    nico.id = "sm1000";
    nico.title = "니코니코 시험 영상 ‐ ニコニコ動画(原宿)";
    nico.movieType = "mp4";
    nico.mediaURL = "http://smile.test/smile?m=1000.1";
    fake.AddNicoVideo(nico);
    TFakeMedia nicoMedia = SlowMedia(2);
    nicoMedia.requiredCookie = fake.NicoVideoSession();
    nicoMedia.requiredReferer = "http://flapi.nicovideo.jp/api/getflv/" + nico.id;
    fake.AddMedia(nico.mediaURL, nicoMedia);

    TFakeYouTubeVideo youTube;
    youTube.id = "tryYouTube1";
    youTube.title = "YouTube 시험 영상";
    // A format for every choice of the settings: 22 for the two mp4 ones, 34 for flv.
    youTube.formats = { { 22, "http://media.test/try/22.mp4" }, { 34, "http://media.test/try/34.flv" } };
    fake.AddYouTube(youTube);
    // The first download ends only once the second address has been signed in and analysed, so that the
    // program (which ends when nothing is left to download) takes both, however the two are timed.
    TFakeMedia youTubeMedia = SlowMedia(1);
    youTubeMedia.holdUntilRequested = "http://flapi.nicovideo.jp/api/getflv/" + nico.id;
    for (const auto& [code, url] : youTube.formats)
        fake.AddMedia(url, youTubeMedia);

    std::string stored;
    TConfig::CryptString(password, false, stored);
    std::printf("proxy-port=%d\n", fake.ProxyPort());
    std::printf("ca-file=%s\n", fake.CaFile().c_str());
    std::printf("youtube=http://www.youtube.com/watch?v=%s\n", youTube.id.c_str());
    std::printf("nicovideo=http://www.nicovideo.jp/watch/%s\n", nico.id.c_str());
    std::printf("nicovideo-account=%s\n", mail.c_str());
    std::printf("nicovideo-password-stored=%s\n", stored.c_str());
    std::printf("ready\n");
    std::fflush(stdout);

    size_t shown = 0;
    while (!Stop) {
        const auto requests = fake.Requests();
        for (; shown < requests.size(); ++shown)
            std::printf("%s %s\n", requests[shown].method.c_str(), requests[shown].target.c_str());
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}
