/*
 * Runs the download component end to end against local HTTP servers and a local proxy. Most tests
 * set a component to file mode with a download folder, bind its events through TRecorder, call Go,
 * then pump the test dispatcher until the completion arrives. They then check the result and
 * response codes, the event order, and what the folder holds. The fixture resets the session user
 * agent and proxy before each test, because UrlMkSetSessionOption settings last for the whole
 * process. Some tests run transfers in child processes: as another user, on a small disk, or to be
 * killed mid-transfer.
 */
#include "platform/http/IEDownload.h"

#include "platform/http/UrlMon.h"
#include "platform/text/CodePage.h"
#include "tests/common/ForkedChild.h"
#include "tests/common/NginxServer.h"
#include "tests/common/TempDir.h"
#include "tests/common/TestDispatcher.h"
#include "tests/common/TestGate.h"
#include "tests/common/TestHttpServer.h"
#include "tests/common/TinyProxy.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <future>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// One OnProgress call as recorded: the byte counts, the status code and the five formatted texts,
// in the order the handler receives them.
struct TProgressEvent {
    uint64_t progress, max;
    DWORD statusCode;
    std::string downloaded, elapsed, speed, remaining, status;
};

// Binds the three events of a component and records what reaches them, checking they run on the main thread.
class TRecorder {
public:
    // Replaces all three of the component's handlers, and each one captures this, so the recorder
    // must outlive every event of the transfer. A test that needs its own handler has to wrap the
    // recorder's one.
    TRecorder(TIEDownload& d, TTestDispatcher& disp)
        : m_disp(disp)
    {
        d.OnBeginningTransaction
            = [this](TBSCB* s, const std::wstring& url, const std::wstring& headers, DWORD, std::wstring& extra) {
                  EXPECT_TRUE(m_disp.IsMainThread());
                  order += "B";
                  beginURL = url;
                  beginHeaders = headers;
                  // The out parameter receives extraHeaders, and the return value decides whether
                  // the transfer goes on, so a test can add headers or refuse the request.
                  extra = extraHeaders;
                  return beginResult;
              };
        d.OnProgress = [this](TBSCB* s, uint64_t p, uint64_t m, DWORD code, const std::wstring&, const std::string& a,
                           const std::string& b, const std::string& c, const std::string& e, const std::string& f) {
            EXPECT_TRUE(m_disp.IsMainThread());
            // Consecutive progress events collapse into one 'P', while each is still stored in
            // progress. For example, the events P P B P P C give the order "PBPC".
            if (order.empty() || order.back() != 'P')
                order += "P";
            progress.push_back({ p, m, code, a, b, c, e, f });
        };
        d.OnDownloadComplete = [this](TBSCB* s, HRESULT r) {
            EXPECT_TRUE(m_disp.IsMainThread());
            order += "C";
            ++completions;
            result = r;
            // The response code and URL are read here, while the binding passed to the handler is
            // alive.
            responseCode = s->ResponseCode();
            senderURL = s->URL();
            failureText = TIEDownload::FailureText(*s, r);
        };
    }
    bool WaitDone()
    {
        // Returns PumpUntil's result: false if no completion arrived within its limit.
        return m_disp.PumpUntil([this] { return completions > 0; });
    }

    std::string order;
    std::wstring beginURL, beginHeaders, senderURL;
    std::wstring extraHeaders;
    std::string failureText; // the log line of the completion, were it a failure
    HRESULT beginResult = S_OK;
    std::vector<TProgressEvent> progress;
    int completions = 0;
    // Starting values that no expected result or code equals, so a completion that never set them
    // fails the checks.
    HRESULT result = 1;
    int responseCode = -2;

private:
    TTestDispatcher& m_disp;
};

std::vector<std::string> filesIn(const fs::path& dir)
{
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    // Sorted, so a listing can be compared with a literal vector. Hidden names are included.
    std::sort(out.begin(), out.end());
    return out;
}

std::string bigData(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 2654435761u) >> 13);
    return s;
}

class IEDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty user agent and a direct connection undo whatever a previous test set for the
        // session.
        UrlMkSetSessionOption(URLMON_OPTION_USERAGENT, "", 0, 0);
        INTERNET_PROXY_INFO direct { INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr };
        UrlMkSetSessionOption(INTERNET_OPTION_PROXY, &direct, sizeof direct, 0);
    }
    TTestDispatcher disp;
    TTempDir dir;
    // Ends in "/" because expected paths and log lines are built by appending a name to it.
    std::string Dir() const { return dir.Path().string() + "/"; }
};

TEST_F(IEDownloadTest, DownloadsAFileFromNginxWithEventsInOrderOnTheMainThread)
{
    if (!TNginxServer::Available())
        GTEST_SKIP() << "nginx not installed";
    TTempDir root;
    fs::create_directories(root.Path() / "files");
    // 3 << 20 is 3 MiB, enough for many progress events.
    const std::string data = bigData(3 << 20);
    WriteWholeFile(root.File("files/movie.mp4"), data);
    TNginxServer nginx(root.Path().string());

    TIEDownload d;
    d.DownloadMethod = dlFile;
    d.DownloadDir = Dir();
    TRecorder rec(d, disp);
    // The request goes through the server's redirect path. The begin and sender URLs must still
    // equal the URL that was asked for.
    const std::wstring url = platform::Utf8ToWide(nginx.Url("/redirect/?to=movie.mp4"));
    d.Go(url, L"영상 파일.mp4");
    EXPECT_EQ(d.URL(), url);
    ASSERT_TRUE(rec.WaitDone());

    EXPECT_EQ(rec.result, S_OK);
    EXPECT_EQ(rec.responseCode, 200);
    EXPECT_EQ(rec.senderURL, url);
    EXPECT_EQ(rec.beginURL, url);
    EXPECT_EQ(rec.order.front(), 'P'); // the first progress, nothing received yet
    EXPECT_NE(rec.order.find("BP"), std::string::npos);
    EXPECT_EQ(rec.order.back(), 'C');
    ASSERT_FALSE(rec.progress.empty());
    EXPECT_EQ(rec.progress.front().progress, 0u);
    const TProgressEvent& last = rec.progress.back();
    EXPECT_EQ(last.progress, data.size());
    EXPECT_EQ(last.max, data.size());
    EXPECT_EQ(last.elapsed.size(), 7u); // "0:00:00"
    EXPECT_NE(last.speed.find("/s"), std::string::npos);
    EXPECT_EQ(ReadWholeFile(Dir() + "영상 파일.mp4"), data);
    // Only the target is left; no temporary file remains beside it.
    EXPECT_EQ(filesIn(dir.Path()), std::vector<std::string> { "영상 파일.mp4" });
    // Busy can still be true just after the completion event, so the loop pumps until it clears.
    disp.PumpUntil([&] { return !d.Busy(); });
    EXPECT_FALSE(d.Busy());
    EXPECT_EQ(d.ActiveBindings(), 0u);
}

TEST_F(IEDownloadTest, SendsTheHeaderLinesAndTheSessionUserAgent)
{
    TTestHttpServer server([](const TTestRequest&, TTestConnection& c) { c.Reply(200, "OK", "media"); });
    const std::string ua = "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1; Trident/4.0)";
    UrlMkSetSessionOption(URLMON_OPTION_USERAGENT, ua.c_str(), static_cast<DWORD>(ua.size()), 0);
    TIEDownload d;
    d.DownloadMethod = dlFile;
    d.DownloadDir = Dir();
    // A header with an empty value must still be sent, not dropped.
    d.AdditionalHeader = { "Referer: http://www.nicovideo.jp/watch/sm9", "Cookie: " };
    TRecorder rec(d, disp);
    rec.extraHeaders = L"X-Extra: 1\r\nX-More: 2\r\n";
    // No protocol named: the component puts "http://" in front.
    d.Go(platform::Utf8ToWide("127.0.0.1:" + std::to_string(server.Port()) + "/v.flv"), L"v.flv");
    ASSERT_TRUE(rec.WaitDone());
    EXPECT_EQ(rec.result, S_OK);
    EXPECT_EQ(d.URL(), platform::Utf8ToWide(server.Url("/v.flv")));
    // The begin event sees the header lines joined, each ending in CRLF.
    EXPECT_EQ(rec.beginHeaders, L"Referer: http://www.nicovideo.jp/watch/sm9\r\nCookie: \r\n");
    const TTestRequest r = server.Requests().at(0);
    EXPECT_EQ(r.Header("Referer"), "http://www.nicovideo.jp/watch/sm9");
    EXPECT_EQ(r.Headers("Cookie"), std::vector<std::string> { "" });
    EXPECT_EQ(r.Header("User-Agent"), ua);
    EXPECT_EQ(r.Header("X-Extra"), "1");
    EXPECT_EQ(r.Header("X-More"), "2");
    // A fresh download asks for the whole file, so no Range header goes out.
    EXPECT_FALSE(r.HasHeader("Range"));
}

TEST_F(IEDownloadTest, UsesTheSessionProxy)
{
    if (!TTinyProxy::Available())
        GTEST_SKIP() << "tinyproxy not installed";
    TTinyProxy proxy;
    TTestHttpServer server([](const TTestRequest&, TTestConnection& c) { c.Reply(200, "OK", "media"); });
    const std::string hostPort = proxy.HostPort();
    INTERNET_PROXY_INFO info { INTERNET_OPEN_TYPE_PROXY, hostPort.c_str(), nullptr };
    ASSERT_EQ(UrlMkSetSessionOption(INTERNET_OPTION_PROXY, &info, sizeof info, 0), S_OK);
    // The proxy is stored as the host:port text it was given.
    EXPECT_EQ(platform::SessionProxy(), hostPort);
    TIEDownload d;
    d.DownloadMethod = dlFile;
    d.DownloadDir = Dir();
    TRecorder rec(d, disp);
    d.Go(platform::Utf8ToWide(server.Url("/m")), L"m");
    ASSERT_TRUE(rec.WaitDone());
    EXPECT_EQ(rec.result, S_OK);
    // The Via header naming the proxy shows the request passed through it.
    EXPECT_NE(server.Requests().at(0).Header("Via").find(TTinyProxy::ViaName), std::string::npos);
}

TEST_F(IEDownloadTest, FailedTransfersLeaveNoTemporaryFileAndKeepTheOldTarget)
{
    TTestHttpServer server([](const TTestRequest& r, TTestConnection& c) {
        if (r.Path() == "/404")
            c.Reply(404, "Not Found", "no such video");
        else if (r.Path() == "/500")
            c.Reply(500, "Oops", "error page");
        else if (r.Path() == "/loop")
            c.Reply(302, "Found", "", { "Location: /loop" });
        else if (r.Path() == "/short") {
            // Content-Length promises 50000 bytes but only 20000 arrive before the close, so a 200
            // reply still ends in failure.
            c.Send("HTTP/1.1 200 OK\r\nContent-Length: 50000\r\n\r\n" + std::string(20000, 'x'));
            c.Close();
        }
    });
    struct TCase {
        std::string url;
        HRESULT result;
        int code;
        std::wstring fileName = L"target.mp4";
    };
    // Code 0 means no HTTP response was received. An unused port is refused on connect, an ftp URL
    // is rejected as invalid, and names that leave the folder or name its parent are refused with
    // STG_E_CANTSAVE. The long name is 252 + 4 = 256 characters.
    const std::vector<TCase> cases = {
        { server.Url("/404"), INET_E_OBJECT_NOT_FOUND, 404 },
        { server.Url("/500"), INET_E_DOWNLOAD_FAILURE, 500 },
        { server.Url("/short"), INET_E_DOWNLOAD_FAILURE, 200 },
        { server.Url("/loop"), INET_E_REDIRECT_FAILED, 302 },
        { "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/", INET_E_CANNOT_CONNECT, 0 },
        { "ftp://127.0.0.1/file", INET_E_INVALID_URL, 0 },
        { server.Url("/ok"), STG_E_CANTSAVE, 0, L"../escape.mp4" },
        { server.Url("/ok"), STG_E_CANTSAVE, 0, L".." },
        // Longer than a file name may be: refused before anything is fetched.
        { server.Url("/ok"), STG_E_CANTSAVE, 0, std::wstring(252, L'n') + L".mp4" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.url);
        // The target is rewritten before each case, so a case that overwrote it cannot hide a
        // later one.
        WriteWholeFile(Dir() + "target.mp4", "old content");
        TIEDownload d;
        d.DownloadMethod = dlFile;
        d.DownloadDir = Dir();
        TRecorder rec(d, disp);
        d.Go(platform::Utf8ToWide(c.url), c.fileName);
        ASSERT_TRUE(rec.WaitDone());
        EXPECT_EQ(rec.result, c.result) << TIEDownload::DownloadErrorText(rec.result);
        EXPECT_EQ(rec.responseCode, c.code);
        EXPECT_EQ(rec.order.back(), 'C');
        EXPECT_EQ(rec.completions, 1);
        EXPECT_EQ(ReadWholeFile(Dir() + "target.mp4"), "old content");
        EXPECT_EQ(filesIn(dir.Path()), std::vector<std::string> { "target.mp4" });
        // A name with "../" must not create a file in the parent folder.
        EXPECT_FALSE(fs::exists(dir.Path().parent_path() / "escape.mp4"));
    }
}

// The folder missing, the folder not writable, the disk full: each met by a real transfer, in a child that
// has what it needs (another user than root, a small disk of its own). The result carries the system's reason,
// and the log line says what failed and where, without an HTTP status the server had no part in.
TEST_F(IEDownloadTest, FileSystemFailuresSayWhatFailedAndWhy)
{
    // 1 MiB, far beyond the 64 KiB the small-disk case allows, so the write fails partway through
    // the body.
    const std::string body = bigData(1 << 20);
    TTestHttpServer server([&](const TTestRequest&, TTestConnection& c) { c.Reply(200, "OK", body); });
    // Others may pass through the test's folder, so that only the folder under test refuses them.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    fs::create_directory(dir.Path() / "readonly");
    // 0555 lets the unprivileged child enter the folder but not create files in it.
    ASSERT_EQ(::chmod((dir.Path() / "readonly").c_str(), 0555), 0);
    fs::create_directory(dir.Path() / "small");

    enum class TSetup { None, Unprivileged, SmallDisk };
    struct TCase {
        const char* Folder;
        TSetup Setup;
        int Error;
        int ResponseCode;
        size_t Requests;
        std::string Line;
    };
    // A missing or read-only folder fails before any request, hence response code 0 and no
    // requests. The full disk fails after the 200 reply, so that case records one request.
    const TCase cases[] = {
        { "missing", TSetup::None, ENOENT, 0, 0,
            "내려받을 폴더가 없습니다: " + Dir() + "missing/ (No such file or directory)" },
        { "readonly", TSetup::Unprivileged, EACCES, 0, 0,
            "내려받을 폴더에 쓸 수 없습니다: " + Dir() + "readonly/ (Permission denied)" },
        { "small", TSetup::SmallDisk, ENOSPC, 200, 1,
            "디스크에 빈 공간이 없습니다: " + Dir() + "small/ (No space left on device)" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Folder);
        const std::string folder = Dir() + c.Folder + "/";
        server.ClearRequests();
        // The transfer and its checks run in a child process. The readonly case runs as an
        // unprivileged user, because root would be allowed to write there.
        RunInChild(
            [&] {
                int error = c.Error;
                std::string line = c.Line;
                if (c.Setup == TSetup::SmallDisk && !MountSmallDisk(folder, 64 * 1024)) {
                    // Where no process may mount a disk of its own, a file-size limit fails the same write.
                    std::signal(SIGXFSZ, SIG_IGN);
                    const rlimit limit { 64 * 1024, 64 * 1024 };
                    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
                    error = EFBIG;
                    line = "파일을 저장할 수 없습니다: " + folder + " (File too large)";
                    std::fprintf(stderr, "no disk of its own here: a file-size limit stands in for the full disk\n");
                }
                TIEDownload d;
                d.DownloadMethod = dlFile;
                d.DownloadDir = folder;
                TRecorder rec(d, disp);
                d.Go(platform::Utf8ToWide(server.Url("/clip")), L"clip.mp4");
                ASSERT_TRUE(rec.WaitDone());
                EXPECT_EQ(rec.result, HResultFromErrno(error)) << TIEDownload::DownloadErrorText(rec.result);
                EXPECT_EQ(rec.responseCode, c.ResponseCode);
                EXPECT_EQ(rec.failureText, line);
                // Nothing is left of what was written.
                if (fs::exists(folder)) {
                    EXPECT_EQ(filesIn(folder), std::vector<std::string> {});
                }
            },
            c.Setup == TSetup::Unprivileged ? TChildUser::Unprivileged : TChildUser::Same);
        // The parent checks the server's request count after the child has finished.
        EXPECT_EQ(server.RequestCount(), c.Requests);
    }
}

TEST_F(IEDownloadTest, CancelBeforeTheRequestAndDuringTheBody)
{
    TGate release;
    std::atomic<int> requests { 0 };
    TTestHttpServer server([&](const TTestRequest&, TTestConnection& c) {
        ++requests;
        // Announces more than 4 GiB: the sizes must not wrap.
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 5368709120\r\n\r\n");
        c.Send(std::string(1 << 20, 'v'));
        release.Wait();
        c.Close();
    });
    {
        WriteWholeFile(Dir() + "movie.mp4", "old content");
        TIEDownload d;
        d.DownloadMethod = dlFile;
        d.DownloadDir = Dir();
        TRecorder rec(d, disp);
        d.Go(platform::Utf8ToWide(server.Url("/big")), L"movie.mp4");
        // Pumps until some body bytes have arrived, so the cancel lands in the middle of the body.
        ASSERT_TRUE(disp.PumpUntil([&] { return !rec.progress.empty() && rec.progress.back().progress > 0; }));
        EXPECT_EQ(rec.progress.back().max, 5368709120u);
        EXPECT_TRUE(d.Busy());
        d.Cancel();
        ASSERT_TRUE(rec.WaitDone());
        EXPECT_EQ(rec.result, E_ABORT);
        // The cancelled transfer leaves the old target and no temporary file.
        EXPECT_EQ(ReadWholeFile(Dir() + "movie.mp4"), "old content");
        EXPECT_EQ(filesIn(dir.Path()), std::vector<std::string> { "movie.mp4" });
    }
    {
        // Cancelled while the beginning event still waits for the main thread: no request goes out.
        TIEDownload d;
        d.DownloadMethod = dlFile;
        d.DownloadDir = Dir();
        TRecorder rec(d, disp);
        requests = 0;
        d.Go(platform::Utf8ToWide(server.Url("/big")), L"other.mp4");
        // Cancels before any pumping, while the begin event is still unanswered.
        d.Cancel();
        ASSERT_TRUE(rec.WaitDone());
        EXPECT_EQ(rec.result, E_ABORT);
        EXPECT_EQ(requests.load(), 0);
    }
    {
        // The beginning event may refuse the transfer.
        TIEDownload d;
        d.DownloadMethod = dlFile;
        d.DownloadDir = Dir();
        TRecorder rec(d, disp);
        // Whatever the begin event returns becomes the completion's result, and no request is
        // sent.
        rec.beginResult = E_FAIL;
        d.Go(platform::Utf8ToWide(server.Url("/big")), L"other.mp4");
        ASSERT_TRUE(rec.WaitDone());
        EXPECT_EQ(rec.result, E_FAIL);
        EXPECT_EQ(requests.load(), 0);
    }
    // Lets go of the server handler still waiting from the first block.
    release.Open();
}

TEST_F(IEDownloadTest, ProgressIsCoalescedAndTheLastStateArrives)
{
    TTestHttpServer server([](const TTestRequest&, TTestConnection& c) {
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 40000\r\n\r\n");
        // 200 sends of 200 bytes add up to the 40000 announced, with 5 ms between them.
        for (int i = 0; i < 200; ++i) {
            c.Send(std::string(200, 'p'));
            c.SleepMs(5);
        }
    });
    TIEDownload d;
    d.DownloadMethod = dlFile;
    d.DownloadDir = Dir();
    TRecorder rec(d, disp);
    const auto start = std::chrono::steady_clock::now();
    d.Go(platform::Utf8ToWide(server.Url("/slow")), L"slow.bin");
    ASSERT_TRUE(rec.WaitDone());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(rec.result, S_OK);
    // 200 network reads; events at most about every 100 ms, plus the first and the last.
    EXPECT_LE(rec.progress.size(), static_cast<size_t>(seconds * 10) + 4);
    EXPECT_EQ(rec.progress.back().progress, 40000u);
    EXPECT_EQ(rec.progress.back().max, 40000u);
    // At the end, the remaining time reads zero.
    EXPECT_EQ(rec.progress.back().remaining, "0:00:00");
}

// The owner frees the component when it is no longer busy: a component that looked idle while its
// completion was still on the way to the main thread would be freed with it, and the completion lost.
TEST_F(IEDownloadTest, BusyUntilTheCompletionHasBeenDelivered)
{
    // One gate for each transfer's reply.
    TGate replies[2];
    std::atomic<int> requests { 0 };
    TTestHttpServer server([&](const TTestRequest&, TTestConnection& c) {
        // requests++ yields the old count, so the first request waits on gate 0 and the second on
        // gate 1.
        replies[requests++].Wait();
        c.Reply(200, "OK", "media");
    });
    for (const bool detached : { false, true }) {
        SCOPED_TRACE(detached);
        TGate& reply = replies[detached ? 1 : 0];
        TIEDownload d;
        d.DownloadMethod = dlFile;
        d.DownloadDir = Dir();
        TRecorder rec(d, disp);
        bool busyInHandler = true;
        // Keeps the recorder's handler and calls it, so Busy can be read inside the completion.
        const auto complete = d.OnDownloadComplete;
        d.OnDownloadComplete = [&](TBSCB* s, HRESULT r) {
            busyInHandler = d.Busy();
            complete(s, r);
        };
        d.Go(platform::Utf8ToWide(server.Url("/m")), L"m.bin");
        EXPECT_TRUE(d.Busy());
        // The main thread answers the beginning event, then runs nothing until the worker has let go.
        ASSERT_TRUE(disp.PumpUntil([&] { return requests.load() == (detached ? 2 : 1); }));
        if (detached)
            d.DetachEvents();
        reply.Open();
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        // Polls without pumping, so the completion stays queued for the main thread while the
        // worker drops its bindings.
        while (d.ActiveBindings() != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        ASSERT_EQ(d.ActiveBindings(), 0u);
        // With no bindings left but the completion not yet delivered, the component must still
        // report busy.
        EXPECT_TRUE(d.Busy());
        ASSERT_TRUE(disp.PumpUntil([&] { return !d.Busy(); }));
        // Detached events never reach the recorder, though Busy still clears.
        EXPECT_EQ(rec.completions, detached ? 0 : 1);
        if (!detached) {
            EXPECT_EQ(rec.result, S_OK);
            // Its handler already sees the component idle.
            EXPECT_FALSE(busyInHandler);
        }
    }
}

TEST_F(IEDownloadTest, DetachedEventsAndADestroyedComponentReachNobody)
{
    TGate release;
    std::promise<void> bodyStarted;
    std::once_flag once;
    TTestHttpServer server([&](const TTestRequest&, TTestConnection& c) {
        // Sends 3 bytes of the 100000 announced, then holds the connection.
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nabc");
        // The handler runs once per request, but the promise may be set only once.
        std::call_once(once, [&] { bodyStarted.set_value(); });
        release.Wait();
        c.Close();
    });
    int events = 0;
    {
        auto d = std::make_unique<TIEDownload>();
        d->DownloadMethod = dlFile;
        d->DownloadDir = Dir();
        d->OnProgress = [&](auto&&...) { ++events; };
        d->OnDownloadComplete = [&](auto&&...) { ++events; };
        d->Go(platform::Utf8ToWide(server.Url("/a")), L"a.bin");
        auto started = bodyStarted.get_future();
        ASSERT_TRUE(disp.PumpUntil([&] { return started.wait_for(0s) == std::future_status::ready; }));
        d->DetachEvents();
        // Counts only what arrives after detaching; progress received before it does not matter.
        events = 0;
        d->Cancel();
        disp.PumpUntil([&] { return !d->Busy(); });
        disp.PumpFor(100ms);
        EXPECT_EQ(events, 0);
    }
    {
        events = 0;
        auto d = std::make_unique<TIEDownload>();
        d->DownloadMethod = dlFile;
        d->DownloadDir = Dir();
        d->OnDownloadComplete = [&](auto&&...) { ++events; };
        d->Go(platform::Utf8ToWide(server.Url("/b")), L"b.bin");
        // Waits for the second request so the component is mid-transfer when it is freed.
        disp.PumpUntil([&] { return server.RequestCount() == 2; });
        d.reset(); // cancels and waits for the worker
        disp.PumpFor(100ms);
        EXPECT_EQ(events, 0);
    }
    release.Open();
    // Neither transfer leaves a file or a temporary behind.
    EXPECT_EQ(filesIn(dir.Path()), std::vector<std::string> {});
}

// The hidden files beside the downloads: what a transfer writes before its file takes the target's name.
std::vector<std::string> hiddenIn(const fs::path& dir)
{
    std::vector<std::string> out;
    for (const auto& name : filesIn(dir))
        if (name.front() == '.')
            out.push_back(name);
    return out;
}

TEST_F(IEDownloadTest, AKilledDownloadLeavesOneFileThatTheNextDownloadOfItsTargetTakesOver)
{
    const std::string whole = bigData(300000);
    TTestHttpServer server([&](const TTestRequest& r, TTestConnection& c) {
        if (r.Path() == "/whole")
            return (void)c.Reply(200, "OK", whole);
        // Keeps sending until the client has gone.
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n");
        // Send returns false once the client is gone, which ends the loop after the kill.
        while (c.Send(std::string(16384, 'k')))
            c.SleepMs(5);
    });
    // 255 bytes: the temporary name must fit beside a name that uses all of them.
    std::string longName;
    // Each "긴" is 3 UTF-8 bytes: 83 of them make 249 bytes, then 2 underscores reach 251 and
    // ".mp4" brings the total to 255.
    while (longName.size() + 3 <= 251)
        longName += "긴";
    longName += std::string(251 - longName.size(), '_') + ".mp4";
    ASSERT_EQ(longName.size(), 255u);

    for (const std::string& name : { std::string("clip.mp4"), longName }) {
        SCOPED_TRACE(name);
        // A fresh folder for each name, so leftovers from the previous name cannot count.
        fs::remove_all(dir.Path());
        fs::create_directories(dir.Path());
        // Two runs of the program, each killed while the file arrives.
        for (int run = 0; run < 2; ++run) {
            const size_t requests = server.RequestCount();
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            // The child starts a transfer and pumps until it is killed; it never returns into the
            // test.
            if (child == 0) {
                TIEDownload d;
                d.DownloadMethod = dlFile;
                d.DownloadDir = Dir();
                d.Go(platform::Utf8ToWide(server.Url("/slow")), platform::Utf8ToWide(name));
                for (;;)
                    disp.PumpFor(50ms);
            }
            // Its request comes after it has taken the temporary file over; then its first bytes arrive.
            const bool writing = disp.PumpUntil([&] {
                const auto hidden = hiddenIn(dir.Path());
                std::error_code ec;
                return server.RequestCount() > requests && hidden.size() == 1
                    && fs::file_size(dir.Path() / hidden[0], ec) > 0 && !ec;
            });
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            // Asserted only after the kill, so a failed wait never leaves the child running.
            ASSERT_TRUE(writing);
            const auto hidden = hiddenIn(dir.Path());
            ASSERT_EQ(hidden.size(), 1u);
            EXPECT_LE(hidden[0].size(), 255u);
            // After the second run there is still only the one hidden file: the new transfer took
            // over the old one instead of adding another.
            EXPECT_EQ(filesIn(dir.Path()), hidden);
        }
        TIEDownload d;
        d.DownloadMethod = dlFile;
        d.DownloadDir = Dir();
        TRecorder rec(d, disp);
        d.Go(platform::Utf8ToWide(server.Url("/whole")), platform::Utf8ToWide(name));
        ASSERT_TRUE(rec.WaitDone());
        EXPECT_EQ(rec.result, S_OK);
        EXPECT_TRUE(ReadWholeFile(Dir() + name) == whole);
        // The completed download takes over the leftover, and only the target name remains.
        EXPECT_EQ(filesIn(dir.Path()), std::vector<std::string> { name });
    }
}

TEST_F(IEDownloadTest, AFileAnotherTransferIsWritingIsLeftAlone)
{
    TGate release;
    TTestHttpServer server([&](const TTestRequest& r, TTestConnection& c) {
        if (r.Path() == "/second")
            return (void)c.Reply(200, "OK", "second");
        // Announces 10 bytes and sends 5, then waits; "-half" later supplies the other 5.
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nfirst");
        release.Wait();
        c.Send("-half");
    });
    // Two components, as two programs sharing one download folder would have them.
    TIEDownload first;
    first.DownloadMethod = dlFile;
    first.DownloadDir = Dir();
    TRecorder firstRec(first, disp);
    first.Go(platform::Utf8ToWide(server.Url("/first")), L"clip.mp4");
    // Waits until the first transfer has written bytes to its file.
    ASSERT_TRUE(disp.PumpUntil([&] { return !firstRec.progress.empty() && firstRec.progress.back().progress > 0; }));

    TIEDownload second;
    second.DownloadMethod = dlFile;
    second.DownloadDir = Dir();
    TRecorder secondRec(second, disp);
    second.Go(platform::Utf8ToWide(server.Url("/second")), L"clip.mp4");
    ASSERT_TRUE(secondRec.WaitDone());
    // The second transfer is refused without sending a request, which keeps the count at 1.
    EXPECT_EQ(secondRec.result, STG_E_CANTSAVE);
    EXPECT_EQ(server.RequestCount(), 1u);

    release.Open();
    ASSERT_TRUE(firstRec.WaitDone());
    EXPECT_EQ(firstRec.result, S_OK);
    EXPECT_EQ(ReadWholeFile(Dir() + "clip.mp4"), "first-half");
    EXPECT_EQ(filesIn(dir.Path()), std::vector<std::string> { "clip.mp4" });
}

TEST_F(IEDownloadTest, DownloadedFilesTakeTheModeOfTheUmask)
{
    TTestHttpServer server([](const TTestRequest&, TTestConnection& c) { c.Reply(200, "OK", "media"); });
    struct TCase {
        mode_t umask;
        mode_t mode;
    };
    // The mode is 0666 with the umask bits cleared; for example, 0666 & ~077 = 0600.
    for (const TCase& c : { TCase { 022, 0644 }, TCase { 077, 0600 }, TCase { 002, 0664 } }) {
        SCOPED_TRACE(c.umask);
        const mode_t old = ::umask(c.umask);
        TIEDownload d;
        d.DownloadMethod = dlFile;
        d.DownloadDir = Dir();
        TRecorder rec(d, disp);
        const std::string name = "mode" + std::to_string(c.umask) + ".mp4";
        d.Go(platform::Utf8ToWide(server.Url("/m")), platform::Utf8ToWide(name));
        const bool done = rec.WaitDone();
        ::umask(old);
        ASSERT_TRUE(done);
        EXPECT_EQ(rec.result, S_OK);
        struct stat st { };
        ASSERT_EQ(::stat((Dir() + name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
    }
}

TEST(IEDownloadTexts, KoreanStatusAndErrorTexts)
{
    struct TCase {
        HRESULT result;
        const char* text;
    };
    for (const TCase& c : { TCase { S_OK, "성공했습니다." }, TCase { E_ABORT, "내려받기를 취소했습니다." },
             TCase { INET_E_OBJECT_NOT_FOUND, "파일을 찾을 수 없습니다." },
             TCase { STG_E_CANTSAVE, "파일을 저장할 수 없습니다." },
             TCase { HResultFromErrno(ENOSPC), "디스크에 빈 공간이 없습니다 (No space left on device)" },
             TCase { HResultFromErrno(EFBIG), "파일을 저장할 수 없습니다 (File too large)" },
             TCase { static_cast<HRESULT>(0x80001234u), "알 수 없는 오류 (0x80001234)" } })
        EXPECT_EQ(TIEDownload::DownloadErrorText(c.result), c.text);
    // A known status gets a name, 0 means no response, and an unknown status shows only its
    // number.
    EXPECT_EQ(TIEDownload::ResponseCodeText(404), "HTTP 404 찾을 수 없음");
    EXPECT_EQ(TIEDownload::ResponseCodeText(0), "HTTP 응답 없음");
    EXPECT_EQ(TIEDownload::ResponseCodeText(599), "HTTP 599");

    // They join the log's code-page lines: under CP949 they are CP949 bytes.
    platform::SetSystemCodePage("CP949");
    const std::string saveText = platform::CodePageToUtf8(TIEDownload::DownloadErrorText(STG_E_CANTSAVE));
    const std::string statusText = platform::CodePageToUtf8(TIEDownload::ResponseCodeText(404));
    const std::string fileText = platform::CodePageToUtf8(TIEDownload::DownloadErrorText(HResultFromErrno(ENOENT)));
    platform::SetSystemCodePage();
    EXPECT_EQ(saveText, "파일을 저장할 수 없습니다.");
    EXPECT_EQ(statusText, "HTTP 404 찾을 수 없음");
    EXPECT_EQ(fileText, "내려받을 폴더가 없습니다 (No such file or directory)");
}

TEST(UrlMon, SessionOptions)
{
    const char* ua = "Agent/1.0";
    EXPECT_EQ(UrlMkSetSessionOption(URLMON_OPTION_USERAGENT, ua, 9, 0), S_OK);
    EXPECT_EQ(platform::SessionUserAgent(), "Agent/1.0");
    // The length of 10 counts the trailing NUL, which is not kept in the stored user agent.
    EXPECT_EQ(UrlMkSetSessionOption(URLMON_OPTION_USERAGENT, "With zero\0", 10, 0), S_OK);
    EXPECT_EQ(platform::SessionUserAgent(), "With zero");
    INTERNET_PROXY_INFO proxy { INTERNET_OPEN_TYPE_PROXY, "proxy.example:8080", nullptr };
    EXPECT_EQ(UrlMkSetSessionOption(INTERNET_OPTION_PROXY, &proxy, sizeof proxy, 0), S_OK);
    EXPECT_EQ(platform::SessionProxy(), "proxy.example:8080");
    INTERNET_PROXY_INFO direct { INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr };
    EXPECT_EQ(UrlMkSetSessionOption(INTERNET_OPTION_PROXY, &direct, sizeof direct, 0), S_OK);
    EXPECT_EQ(platform::SessionProxy(), "");
    INTERNET_PROXY_INFO noText { INTERNET_OPEN_TYPE_PROXY, nullptr, nullptr };
    // A proxy type without a host text, a null buffer, and an unknown option number are each
    // refused with E_FAIL.
    EXPECT_EQ(UrlMkSetSessionOption(INTERNET_OPTION_PROXY, &noText, sizeof noText, 0), E_FAIL);
    EXPECT_EQ(UrlMkSetSessionOption(INTERNET_OPTION_PROXY, nullptr, 0, 0), E_FAIL);
    EXPECT_EQ(UrlMkSetSessionOption(12345, ua, 9, 0), E_FAIL);
}

} // namespace
