/*
 * Checks TDownloadThread, which downloads a TVideoData's media URL into its folder and file name
 * and reports through the global DownloadEvents. TEventSink records the log lines, progress and
 * completion in the main window's place. The fixture installs it and a fresh TConfig as globals
 * and creates the videos folder. Each test binds an item with SetVideo, calls Start, and pumps the
 * dispatcher until the sink sees a completion or the thread stops being busy. Stop, Cancel,
 * ReleaseVideo and destruction are exercised mid-transfer against a server that stalls on a gate.
 */
#include "net/UDownload.h"

#include "platform/text/CodePage.h"
#include "queue/UConfig.h"
#include "queue/UQueue.h"
#include "tests/common/TempDir.h"
#include "tests/common/TestDispatcher.h"
#include "tests/common/TestGate.h"
#include "tests/common/TestHttpServer.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The main window's side, as far as the thread is concerned: it records what arrives.
class TEventSink : public TDownloadEvents {
public:
    HRESULT IEDownloadBeginningTransaction(
        TBSCB* Sender, const std::wstring& szURL, const std::wstring&, DWORD, std::wstring&) override
    {
        // The sender's wide URL is converted to the code page, giving the first log line the tests
        // expect.
        log.push_back("Downloading from:" + platform::WideToCodePage(Sender->URL()));
        return S_OK;
    }
    void IEDownloadProgress(TBSCB*, uint64_t ulProgress, uint64_t ulProgressMax, DWORD, const std::wstring&,
        const std::string&, const std::string&, const std::string&, const std::string&, const std::string&) override
    {
        // Only the latest values are kept. The tests treat received > 0 as the sign that the body
        // has started.
        received = ulProgress;
        total = ulProgressMax;
    }
    void IEDownloadDownloadComplete(TBSCB* Sender, HRESULT Result) override
    {
        ++completions;
        result = Result;
        code = Sender->ResponseCode();
    }
    void Log(const std::string& Msg) override { log.push_back(Msg); }

    std::vector<std::string> log;
    uint64_t received = 0, total = 0;
    int completions = 0;
    // 1 and -2 are neither S_OK nor a response code, so a completion that never came stays
    // visible.
    HRESULT result = 1;
    int code = -2;
};

class UDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        config = std::make_unique<TConfig>(dir.File("vumble"));
        AppConfig = config.get();
        // The thread reads DownloadEvents, and TearDown clears it before sink is destroyed.
        DownloadEvents = &sink;
        fs::create_directories(dir.Path() / "videos");
    }
    void TearDown() override
    {
        DownloadEvents = nullptr;
        AppConfig = nullptr;
    }
    // Every item uses the same non-ASCII file name in the same folder, so a test can check that
    // the folder holds only that one file. InfoURL is also the Referer the tests expect.
    TVideoData Item(const std::string& mediaURL, int32_t site = SiteYouTube)
    {
        TVideoData v;
        v.ID = "sm9";
        v.PageURL = "http://www.nicovideo.jp/watch/sm9";
        v.InfoURL = "http://www.nicovideo.jp/watch/sm9";
        v.MediaURL = mediaURL;
        v.FileName = "레츠고 음양사.flv";
        v.Folder = dir.Path().string() + "/videos/";
        v.Site = site;
        v.Status = StatusReady;
        return v;
    }
    std::vector<std::string> Files()
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir.Path() / "videos"))
            out.push_back(e.path().filename().string());
        return out;
    }

    TTestDispatcher disp;
    TTempDir dir;
    std::unique_ptr<TConfig> config;
    TEventSink sink;
};

TEST_F(UDownloadTest, DownloadsTheItemWithTheSitesHeaderLines)
{
    TTestHttpServer server([](const TTestRequest&, TTestConnection& c) { c.Reply(200, "OK", "FLV media bytes"); });
    struct TCase {
        int32_t site;
        std::string cookie;
        bool headers;
    };
    // SiteYouTube items send neither Referer nor Cookie, even with a cookie set. SiteNicoVideo
    // items send InfoURL as Referer and exactly one Cookie header, which is empty when the cookie
    // is empty.
    for (const TCase& c : { TCase { SiteYouTube, "ignored=1", false }, TCase { SiteNicoVideo, "", true },
             TCase { SiteNicoVideo, "user_session=abc", true } }) {
        SCOPED_TRACE(c.site);
        server.ClearRequests();
        // The sink is reset so each case starts with no log and no completion.
        sink = TEventSink();
        config->NicoVideoCookie.Set(c.cookie);
        TVideoData item = Item(server.Url("/smile?v=9"), c.site);
        {
            // The thread is scoped so that it is destroyed before the checks below.
            TDownloadThread t(true);
            t.SetVideo(&item);
            t.Start();
            ASSERT_TRUE(disp.PumpUntil([&] { return sink.completions == 1; }));
            EXPECT_FALSE(t.IsBusy());
        }
        EXPECT_EQ(sink.result, S_OK);
        EXPECT_EQ(sink.code, 200);
        // 15 is the length of the reply body.
        EXPECT_EQ(sink.received, 15u);
        EXPECT_EQ(sink.log, std::vector<std::string> { "Downloading from:" + server.Url("/smile?v=9") });
        EXPECT_EQ(ReadWholeFile(item.Folder + item.FileName), "FLV media bytes");
        const TTestRequest r = server.Requests().at(0);
        EXPECT_FALSE(r.HasHeader("Range"));
        if (c.headers) {
            EXPECT_EQ(r.Headers("Referer"), std::vector<std::string> { item.InfoURL });
            EXPECT_EQ(r.Headers("Cookie"), std::vector<std::string> { c.cookie });
        } else {
            EXPECT_FALSE(r.HasHeader("Referer"));
            EXPECT_FALSE(r.HasHeader("Cookie"));
        }
        EXPECT_EQ(item.Status, StatusReady); // the main window's handlers change it, not the thread
    }
}

TEST_F(UDownloadTest, WithoutAnItemOrWhenTerminatedNothingStarts)
{
    TTestHttpServer server([](const TTestRequest&, TTestConnection& c) { c.Reply(200, "OK", "x"); });
    {
        // With no item bound, Start does nothing.
        TDownloadThread t(true);
        t.Start();
        disp.PumpFor(100ms);
        EXPECT_FALSE(t.IsBusy());
    }
    {
        TVideoData item = Item(server.Url("/m"));
        TDownloadThread t(true);
        t.SetVideo(&item);
        // Terminate before Start also keeps any request from being made.
        t.Terminate();
        t.Start();
        disp.PumpFor(100ms);
    }
    {
        // A thread built with false runs at once. With no item bound it must end quietly when
        // destroyed.
        TDownloadThread t(false); // running at once, before any item is bound
        disp.PumpFor(100ms);
    }
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_EQ(sink.completions, 0);
}

// The queue timer frees a thread that is not busy: one started a moment ago, whose body has not yet handed
// the transfer to the component, must not look idle.
TEST_F(UDownloadTest, BusyFromStartUntilTheCompletionArrives)
{
    TTestHttpServer server([](const TTestRequest&, TTestConnection& c) { c.Reply(200, "OK", "media"); });
    TVideoData item = Item(server.Url("/media"));
    TDownloadThread t(true);
    t.SetVideo(&item);
    EXPECT_FALSE(t.IsBusy());
    t.Start();
    // IsBusy is true as soon as Start returns, before the thread body can have handed over the
    // transfer.
    EXPECT_TRUE(t.IsBusy());
    ASSERT_TRUE(disp.PumpUntil([&] { return !t.IsBusy(); }));
    EXPECT_EQ(sink.completions, 1);
    EXPECT_EQ(sink.result, S_OK);
}

TEST_F(UDownloadTest, StopAndCancelDuringTheBody)
{
    TGate release;
    TTestHttpServer server([&](const TTestRequest&, TTestConnection& c) {
        // The server sends 100000 of the announced 10000000 bytes and then stalls.
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 10000000\r\n\r\n" + std::string(100000, 'm'));
        release.Wait();
        c.Close();
    });
    struct TCase {
        const char* what;
        int32_t statusAtOnce;
        bool detach;
        int completions;
    };
    // Stop sets StatusStopRequested at once and Cancel sets StatusFailed. Both log the cancel line
    // and end with E_ABORT, except that a detached cancel reports no completion.
    for (const TCase& c : { TCase { "stop", StatusStopRequested, false, 1 }, TCase { "cancel", StatusFailed, false, 1 },
             TCase { "cancel detached", StatusFailed, true, 0 } }) {
        SCOPED_TRACE(c.what);
        sink = TEventSink();
        // An earlier file with the same name must survive untouched: an aborted download neither
        // leaves a partial file nor overwrites it.
        WriteWholeFile(dir.File("videos/레츠고 음양사.flv"), "earlier file");
        TVideoData item = Item(server.Url("/media"));
        TDownloadThread t(true);
        t.SetVideo(&item);
        t.Start();
        ASSERT_TRUE(disp.PumpUntil([&] { return sink.received > 0; }));
        EXPECT_TRUE(t.IsBusy());
        if (std::string(c.what) == "stop")
            t.Stop();
        else
            t.Cancel(c.detach);
        EXPECT_EQ(item.Status, c.statusAtOnce);
        EXPECT_EQ(sink.log.back(), "Cancelled by user..." + server.Url("/media"));
        ASSERT_TRUE(disp.PumpUntil([&] { return !t.IsBusy(); }));
        // The extra pumping gives a late completion the chance to show up if one had been queued.
        disp.PumpFor(50ms);
        EXPECT_EQ(sink.completions, c.completions);
        if (c.completions) {
            EXPECT_EQ(sink.result, E_ABORT);
        }
        EXPECT_EQ(Files(), std::vector<std::string> { "레츠고 음양사.flv" });
        EXPECT_EQ(ReadWholeFile(dir.File("videos/레츠고 음양사.flv")), "earlier file");
    }
    release.Open();
}

TEST_F(UDownloadTest, StopRightAfterStartStillEndsWithACompletion)
{
    TTestHttpServer server([](const TTestRequest&, TTestConnection& c) { c.Reply(200, "OK", "media"); });
    TVideoData item = Item(server.Url("/media"));
    TDownloadThread t(true);
    t.SetVideo(&item);
    t.Start();
    // Stop comes before the thread can have begun the transfer, yet a completion still arrives and
    // no file is created.
    t.Stop();
    EXPECT_EQ(item.Status, StatusStopRequested);
    ASSERT_TRUE(disp.PumpUntil([&] { return sink.completions == 1; }));
    EXPECT_EQ(sink.result, E_ABORT);
    EXPECT_TRUE(Files().empty());
}

TEST_F(UDownloadTest, AReleasedItemIsNeverTouchedAgain)
{
    TGate release;
    TTestHttpServer server([&](const TTestRequest&, TTestConnection& c) {
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 10000000\r\n\r\nabc");
        release.Wait();
        c.Close();
    });
    auto item = std::make_unique<TVideoData>(Item(server.Url("/media")));
    TDownloadThread t(true);
    t.SetVideo(item.get());
    t.Start();
    ASSERT_TRUE(disp.PumpUntil([&] { return sink.received > 0; }));
    // The test sets the status itself, in place of the main window.
    item->Status = StatusDownloading;
    TVideoData other = Item("http://127.0.0.1:1/");
    t.ReleaseVideo(&other); // not its item: nothing changes
    t.ReleaseVideo(item.get());
    // Once the item is released, Cancel must leave its status as it was.
    t.Cancel(false);
    EXPECT_EQ(item->Status, StatusDownloading);
    // With the item freed, Stop still ends the transfer with one E_ABORT completion.
    item.reset(); // freed, as the delete command does
    t.Stop();
    ASSERT_TRUE(disp.PumpUntil([&] { return sink.completions == 1; }));
    EXPECT_EQ(sink.result, E_ABORT);
    release.Open();
}

TEST_F(UDownloadTest, DestroyingWhileATransferRunsReturnsWithinAboutFiveSeconds)
{
    TGate release;
    TTestHttpServer server([&](const TTestRequest&, TTestConnection& c) {
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 10000000\r\n\r\nabc");
        // The server waits up to 30s, so the thread's own limit is what ends the destructor's
        // wait.
        release.Wait(30s);
        c.Close();
    });
    TVideoData item = Item(server.Url("/media"));
    auto t = std::make_unique<TDownloadThread>(true);
    t->SetVideo(&item);
    t->Start();
    ASSERT_TRUE(disp.PumpUntil([&] { return sink.received > 0; }));
    const auto t0 = std::chrono::steady_clock::now();
    // Destruction blocks for four to eight seconds, then returns with no completion and no file
    // left behind.
    t.reset();
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(took, 4s);
    EXPECT_LT(took, 8s);
    disp.PumpFor(50ms);
    EXPECT_EQ(sink.completions, 0);
    EXPECT_TRUE(Files().empty());
    release.Open();
}

TEST_F(UDownloadTest, AServerThatClosesEarlyFailsTheDownload)
{
    TTestHttpServer server([](const TTestRequest&, TTestConnection& c) {
        // The server announces 500000 bytes, sends 1000 and closes.
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 500000\r\n\r\n" + std::string(1000, 'x'));
        c.Close();
    });
    TVideoData item = Item(server.Url("/media"));
    TDownloadThread t(true);
    t.SetVideo(&item);
    t.Start();
    ASSERT_TRUE(disp.PumpUntil([&] { return sink.completions == 1; }));
    // The short body counts as a failure rather than S_OK. The code stays 200 and no file is kept.
    EXPECT_NE(sink.result, S_OK);
    EXPECT_EQ(sink.code, 200);
    EXPECT_TRUE(Files().empty());
}

} // namespace
