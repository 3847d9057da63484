/*
 * Checks TAsyncManager and TAsyncReq, which run HTTP requests on background threads. Each test
 * starts a local server (TTestHttpServer, and in places nginx or TTinyProxy), starts requests
 * through the fixture's Start, and pumps TTestDispatcher until the done callback has run. Status
 * callbacks arrive on the request's own thread and are recorded under TOutcome's lock. The done
 * callback is delivered on the main thread while the dispatcher pumps. The fixture installs a
 * fresh TConfig as AppConfig, and the requests read their user agent, proxy, no-cache and timeout
 * settings from it.
 */
#include "net/UAsync.h"

#include "platform/kernel/EndSignalsTestSeam.h"
#include "queue/UConfig.h"
#include "tests/common/NginxServer.h"
#include "tests/common/TempDir.h"
#include "tests/common/TestDispatcher.h"
#include "tests/common/TestGate.h"
#include "tests/common/TestHttpServer.h"
#include "tests/common/TinyProxy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// What one request reported: statuses from its thread, the end from the main thread.
struct TOutcome {
    // Guards statuses and statusOnMainThread, which the request thread writes. The other fields
    // are written by the done callback on the main thread and read there after Wait, so they are
    // left unlocked.
    std::mutex lock;
    std::vector<uint8_t> statuses;
    bool statusOnMainThread = false;
    bool done = false;
    bool doneOnMainThread = false;
    std::string content;
    // -2 shows that done never ran; the tests expect -1 where no response arrived at all.
    int code = -2;
    std::string text;
    std::string contentType;

    // Returns a copy taken under the lock, so a caller can inspect it while the thread keeps
    // appending.
    std::vector<uint8_t> Statuses()
    {
        std::lock_guard<std::mutex> g(lock);
        return statuses;
    }
    size_t Count(uint8_t s)
    {
        const auto v = Statuses();
        return static_cast<size_t>(std::count(v.begin(), v.end(), s));
    }
};

class UAsyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets its own config file in the temp dir. AppConfig is a global that the
        // request code reads, so TearDown clears it before config is destroyed.
        config = std::make_unique<TConfig>(dir.File("vumble"));
        config->UserAgent = "VumbleTest/1.0";
        AppConfig = config.get();
    }
    void TearDown() override { AppConfig = nullptr; }

    // Starts a GET (or what `method` says) recording into `o`; `onStarted` runs at ReqStarted.
    TAsyncReq* Start(const std::string& url, TOutcome& o, std::function<void(TAsyncReq*)> onStarted = {},
        uint32_t rangeStart = 0, uint32_t rangeEnd = 0, const std::string& ims = {}, TAsyncMethod method = amGet)
    {
        // The callbacks capture o by reference, so o has to stay alive until the request ends or
        // is dropped.
        return manager.Request(
            url, ims,
            [this, &o](TAsyncReq* r) {
                o.done = true;
                o.doneOnMainThread = disp.IsMainThread();
                o.content = r->Content;
                o.code = r->HTTP->ResponseCode();
                o.text = r->HTTP->ResponseText();
                o.contentType = r->HTTP->ResponseHeader("Content-Type");
            },
            [this, &o, onStarted](TAsyncReq* r, uint8_t status) {
                {
                    std::lock_guard<std::mutex> g(o.lock);
                    o.statuses.push_back(status);
                    // Using |= means a single status delivered on the main thread is enough to
                    // fail the check.
                    o.statusOnMainThread |= disp.IsMainThread();
                }
                // onStarted runs on the request thread at ReqStarted, before anything is sent, so
                // any changes it makes to HTTP apply to this request.
                if (status == ReqStarted && onStarted)
                    onStarted(r);
            },
            rangeStart, rangeEnd, method);
    }
    bool Wait(TOutcome& o, std::chrono::milliseconds timeout = 20s)
    {
        // Done callbacks are delivered by the dispatcher's pump, so o.done can only become true
        // while PumpUntil runs.
        return disp.PumpUntil([&] { return o.done; }, timeout);
    }

    // Members are destroyed in reverse order, so manager goes first while disp, dir and config
    // still exist.
    TTestDispatcher disp;
    TTempDir dir;
    std::unique_ptr<TConfig> config;
    TAsyncManager manager;
};

TEST_F(UAsyncTest, GetReportsEveryStageAndEndsOnTheMainThread)
{
    TTestHttpServer server([](const TTestRequest&, TTestConnection& c) {
        c.Reply(200, "OK", std::string(100000, 'a'), { "Content-Type: text/html" });
    });
    TOutcome o;
    ASSERT_NE(Start(server.Url("/watch?v=1"), o), nullptr);
    // The request is counted while it runs, and the count drops back once done has run.
    EXPECT_EQ(manager.Count(), 1u);
    ASSERT_TRUE(Wait(o));
    EXPECT_TRUE(o.doneOnMainThread);
    // No status callback may run on the main thread.
    EXPECT_FALSE(o.statusOnMainThread);
    EXPECT_EQ(o.content, std::string(100000, 'a'));
    EXPECT_EQ(o.code, 200);
    EXPECT_EQ(o.text, "HTTP/1.1 200 OK");
    EXPECT_EQ(o.contentType, "text/html");
    EXPECT_EQ(manager.Count(), 0u);

    const auto s = o.Statuses();
    // There must be at least six statuses: four fixed stages, at least one ReqData for a
    // 100000-byte body, and ReqFinished.
    ASSERT_GE(s.size(), 6u);
    EXPECT_EQ(std::vector<uint8_t>(s.begin(), s.begin() + 4),
        (std::vector<uint8_t> { ReqStarted, ReqSending, ReqSent, ReqHeaders }));
    EXPECT_EQ(s.back(), ReqFinished);
    EXPECT_TRUE(std::all_of(s.begin() + 4, s.end() - 1, [](uint8_t x) { return x == ReqData; }));

    const TTestRequest r = server.Requests().at(0);
    EXPECT_EQ(r.Header("Connection"), "close");
    EXPECT_EQ(r.Header("User-Agent"), "VumbleTest/1.0");
    // A plain page asks for gzip; the case table in the next test covers when it does not.
    EXPECT_EQ(r.Header("Accept-Encoding"), "gzip");
    EXPECT_FALSE(r.HasHeader("Pragma"));
    EXPECT_FALSE(r.HasHeader("Range"));
    EXPECT_FALSE(r.HasHeader("If-Modified-Since"));
}

TEST_F(UAsyncTest, StartedHandlerSetsHeadersAndRedirectsAndEveryPassReportsItsStages)
{
    TTestHttpServer server([](const TTestRequest& r, TTestConnection& c) {
        if (r.Path() == "/a")
            c.Reply(302, "Found", "", { "Location: /b" });
        else if (r.Path() == "/b")
            c.Reply(302, "Found", "", { "Location: /c" });
        else
            c.Reply(200, "OK", "version 1.40");
    });
    // The handler adds a cookie, changes the agent and allows two redirects, exactly the number
    // that /a to /b to /c needs.
    auto handler = [](TAsyncReq* r) {
        r->HTTP->Request.CustomHeaders.push_back("Cookie: user_session=abc");
        r->HTTP->Request.UserAgent = "Updater";
        r->HTTP->HandleRedirects = true;
        r->HTTP->RedirectMaximum = 2;
    };
    TOutcome o;
    Start(server.Url("/a"), o, handler);
    ASSERT_TRUE(Wait(o));
    EXPECT_EQ(o.content, "version 1.40");
    const auto s = o.Statuses();
    // Each of the three passes reports Sending, Sent and Headers. Data and Finished come only
    // once, for the final 200.
    const std::vector<uint8_t> expected = { ReqStarted, ReqSending, ReqSent, ReqHeaders, ReqSending, ReqSent,
        ReqHeaders, ReqSending, ReqSent, ReqHeaders, ReqData, ReqFinished };
    EXPECT_EQ(s, expected);
    for (const auto& r : server.Requests()) {
        EXPECT_EQ(r.Header("Cookie"), "user_session=abc");
        EXPECT_EQ(r.Header("User-Agent"), "Updater");
    }

    // Without the handler the redirect is not followed: the request fails with the redirect's code.
    TOutcome plain;
    Start(server.Url("/a"), plain);
    ASSERT_TRUE(Wait(plain));
    EXPECT_EQ(plain.content, "");
    EXPECT_EQ(plain.code, 302);
}

TEST_F(UAsyncTest, AcceptEncodingRangeAndIfModifiedSince)
{
    TTestHttpServer server([](const TTestRequest&, TTestConnection& c) { c.Reply(200, "OK", "x"); });
    const std::string base = server.Url("");
    struct TCase {
        std::string url;
        uint32_t start, end;
        std::string ims;
        bool gzip;
        std::string range;
    };
    // Accept-Encoding is dropped for a path ending in .gz in either case, but not when a query
    // follows the .gz. It is also dropped whenever a range is asked for. An end of 0 gives the
    // open range "bytes=5-". An empty date sends no If-Modified-Since, and a URL with no path
    // still asks for gzip.
    const std::vector<TCase> cases = {
        { base + "/page", 0, 0, "", true, "" },
        { base + "/archive.gz", 0, 0, "", false, "" },
        { base + "/ARCHIVE.GZ", 0, 0, "", false, "" },
        { base + "/archive.gz?x=1", 0, 0, "", true, "" },
        { "http://127.0.0.1:" + std::to_string(server.Port()), 0, 0, "", true, "" },
        { base + "/part", 10, 20, "", false, "bytes=10-20" },
        { base + "/part", 5, 0, "", false, "bytes=5-" },
        { base + "/version.txt", 0, 0, "Sat, 29 Oct 1994 19:43:31 GMT", true, "" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.url + " " + c.range);
        // Requests from earlier cases are cleared, so at(0) is this case's request.
        server.ClearRequests();
        TOutcome o;
        Start(c.url, o, {}, c.start, c.end, c.ims);
        ASSERT_TRUE(Wait(o));
        const TTestRequest r = server.Requests().at(0);
        EXPECT_EQ(r.HasHeader("Accept-Encoding"), c.gzip);
        EXPECT_EQ(r.Header("Range"), c.range);
        EXPECT_EQ(r.Header("If-Modified-Since"), c.ims);
        EXPECT_EQ(r.HasHeader("If-Modified-Since"), !c.ims.empty());
    }
}

TEST_F(UAsyncTest, ProxyNoCacheAndReadTimeoutFromTheSettings)
{
    // The /stall handler blocks on this gate until the end of the test, so only the read timeout
    // can end that request.
    TGate release;
    TTestHttpServer server([&](const TTestRequest& r, TTestConnection& c) {
        if (r.Path() == "/stall")
            release.Wait();
        c.Reply(200, "OK", "page");
    });
    config->NoCache = true;
    {
        TOutcome o; // NoCache counts only with the proxy on
        Start(server.Url("/direct"), o);
        ASSERT_TRUE(Wait(o));
        EXPECT_FALSE(server.Requests().back().HasHeader("Pragma"));
    }
    // Runs only where the TTinyProxy helper can start; otherwise the proxy checks are left out
    // without failing.
    if (TTinyProxy::Available()) {
        TTinyProxy proxy;
        config->UseProxy = true;
        config->ProxyServer = "127.0.0.1";
        config->ProxyPort = proxy.Port();
        TOutcome o;
        Start(server.Url("/proxied"), o);
        ASSERT_TRUE(Wait(o));
        EXPECT_EQ(o.content, "page");
        const TTestRequest r = server.Requests().back();
        EXPECT_EQ(r.Header("Pragma"), "no-cache");
        EXPECT_EQ(r.Header("Cache-Control"), "no-cache");
        // The Via header shows the request actually passed through the proxy.
        EXPECT_NE(r.Header("Via").find(TTinyProxy::ViaName), std::string::npos);
        config->UseProxy = false;
    }
    // With a short read timeout, the stalled request must end inside the 10s wait with no body and
    // no ReqData.
    config->ReadTimeout = 300;
    TOutcome o;
    Start(server.Url("/stall"), o);
    ASSERT_TRUE(Wait(o, 10s));
    EXPECT_EQ(o.content, "");
    EXPECT_EQ(o.Count(ReqData), 0u);
    // Opening the gate lets the server thread finish its reply so the server can shut down.
    release.Open();
}

// A loopback listener that accepts nothing and whose queue is full: the kernel drops further connection
// attempts, so a connect to it hangs until the client gives up.
class TFullListener {
public:
    TFullListener()
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        // Binding port 0 lets the kernel choose a free loopback port, which getsockname reads
        // back. If any step fails, m_port stays 0, and the test asserts against that.
        if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&a), size) != 0 || listen(m_fd, 0) != 0
            || getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &size) != 0)
            return;
        m_port = ntohs(a.sin_port);
        // Four non-blocking connects fill the zero-length backlog. Their results are ignored
        // because they only need to occupy the queue, after which the kernel leaves later connects
        // unanswered.
        for (int i = 0; i < 4; ++i) {
            const int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
            m_fillers.push_back(c);
        }
    }
    ~TFullListener()
    {
        for (int c : m_fillers)
            close(c);
        if (m_fd >= 0)
            close(m_fd);
    }
    TFullListener(const TFullListener&) = delete;
    TFullListener& operator=(const TFullListener&) = delete;

    [[nodiscard]] int Port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
    std::vector<int> m_fillers;
};

TEST_F(UAsyncTest, ConnectTimeoutFromTheSettingsReachesTheClient)
{
    TFullListener listener;
    ASSERT_NE(listener.Port(), 0);
    // The connect timeout is set short; the request must give up within the 10s wait below.
    config->ConnectTimeout = 300;
    TOutcome o;
    Start("http://127.0.0.1:" + std::to_string(listener.Port()) + "/", o);
    // The library's own limit is minutes: ending well within the wait shows the setting was applied.
    ASSERT_TRUE(Wait(o, 10s)) << "the connect did not give up";
    // -1 means no response came. No ReqSent is reported because the connection never opened.
    EXPECT_EQ(o.code, -1);
    EXPECT_EQ(o.content, "");
    EXPECT_EQ(o.Count(ReqSent), 0u);
    EXPECT_EQ(o.Statuses().back(), ReqFinished);
}

TEST_F(UAsyncTest, GzipBodiesAreDecodedPieceByPiece)
{
    std::string page;
    for (int i = 0; i < 300; ++i)
        page += "<li>동영상 " + std::to_string(i) + "</li>\n";
    const std::string gz = GzipBytes(page);
    // Cutting the last six bytes removes most of the eight-byte trailer, so the decoder cannot
    // finish.
    std::string truncated = gz.substr(0, gz.size() - 6);
    TTestHttpServer server([&](const TTestRequest& r, TTestConnection& c) {
        const std::string p = r.Path();
        if (p == "/gzip")
            c.Reply(200, "OK", gz, { "Content-Encoding: gzip" });
        else if (p == "/xgzip")
            c.Reply(200, "OK", gz, { "Content-Encoding: X-GZIP" });
        else if (p == "/bytes") {
            // /bytes sends the headers and then one body byte per millisecond, so the decoder
            // receives one-byte pieces across many reads.
            c.Send("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + std::to_string(gz.size())
                + "\r\n\r\n");
            for (char b : gz) {
                c.Send(std::string(1, b));
                c.SleepMs(1);
            }
        } else if (p == "/notgzip")
            c.Reply(200, "OK", "<html>plain</html>", { "Content-Encoding: gzip" });
        else if (p == "/truncated")
            c.Reply(200, "OK", truncated, { "Content-Encoding: gzip" });
        else if (p == "/identity")
            c.Reply(200, "OK", gz);
    });
    struct TCase {
        const char* path;
        std::string content;
        bool someData;
    };
    // The expectations are as follows. The encoding name is matched in any case and X-GZIP is
    // decoded. A body that is not gzip ends empty with no ReqData at all. A truncated body reports
    // data yet ends empty. Without Content-Encoding, the gzip bytes are kept as they are.
    const std::vector<TCase> cases = {
        { "/gzip", page, true },
        { "/xgzip", page, true },
        { "/bytes", page, true },
        { "/notgzip", "", false },
        { "/truncated", "", true },
        { "/identity", gz, true },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.path);
        TOutcome o;
        Start(server.Url(c.path), o);
        ASSERT_TRUE(Wait(o));
        EXPECT_EQ(o.content, c.content);
        EXPECT_EQ(o.Count(ReqData) > 0, c.someData);
        EXPECT_EQ(o.Statuses().back(), ReqFinished);
    }
}

TEST_F(UAsyncTest, FailuresEndWithEmptyContentAndTheResponseCode)
{
    TTestHttpServer server([](const TTestRequest& r, TTestConnection& c) {
        if (r.Path() == "/404")
            c.Reply(404, "Not Found", "missing page");
        else if (r.Path() == "/short") {
            c.Send("HTTP/1.1 200 OK\r\nContent-Length: 10000\r\n\r\npartial");
            c.Close();
        }
    });
    struct TCase {
        std::string url;
        int code;
    };
    // A 404 keeps its code but gives empty content. A body cut short after a 200 keeps 200 with
    // empty content. A port with no listener and a malformed URL both give -1.
    const std::vector<TCase> cases = {
        { server.Url("/404"), 404 },
        { server.Url("/short"), 200 },
        { "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/", -1 },
        { "http://user@[bad", -1 },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.url);
        TOutcome o;
        Start(c.url, o);
        ASSERT_TRUE(Wait(o));
        EXPECT_EQ(o.content, "");
        EXPECT_EQ(o.code, c.code);
        EXPECT_EQ(o.Statuses().back(), ReqFinished);
    }
}

TEST_F(UAsyncTest, HeadReadsHeadersAndPostStartsNothing)
{
    TTestHttpServer server([](const TTestRequest&, TTestConnection& c) {
        // The reply announces 5 bytes but sends none, as a HEAD reply does, and the request must
        // finish without waiting for them.
        c.Send("HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: 5\r\n\r\n");
    });
    TOutcome o;
    Start(server.Url("/media"), o, {}, 0, 0, {}, amHead);
    ASSERT_TRUE(Wait(o));
    EXPECT_EQ(o.code, 200);
    EXPECT_EQ(o.contentType, "video/mp4");
    EXPECT_EQ(o.content, "");
    const TTestRequest r = server.Requests().at(0);
    EXPECT_EQ(r.method, "HEAD");
    EXPECT_FALSE(r.HasHeader("Accept-Encoding"));

    TOutcome post;
    // POST and an out-of-range method value both return nullptr. They must start nothing: no
    // status, no done and no request at the server.
    EXPECT_EQ(Start(server.Url("/form"), post, {}, 0, 0, {}, amPost), nullptr);
    EXPECT_EQ(Start(server.Url("/form"), post, {}, 0, 0, {}, static_cast<TAsyncMethod>(7)), nullptr);
    // Pumping gives any wrongly queued callback a chance to run before the checks.
    disp.PumpFor(100ms);
    EXPECT_EQ(manager.Count(), 0u);
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_TRUE(post.Statuses().empty());
    EXPECT_FALSE(post.done);
}

TEST_F(UAsyncTest, OnceTheProgramsEndHasBegunNoRequestStarts)
{
    TTestHttpServer server([](const TTestRequest&, TTestConnection& c) { c.Reply(200, "OK", "page"); });
    // The end flag is reset straight after the pump and before any check, so later tests start
    // with it clear.
    platform::BeginProgramEnd();
    TOutcome o;
    const TAsyncReq* request = Start(server.Url("/page"), o);
    disp.PumpFor(100ms);
    platform::test_seam::ForgetProgramEnd();
    EXPECT_EQ(request, nullptr);
    EXPECT_EQ(manager.Count(), 0u);
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_FALSE(o.done);
}

TEST_F(UAsyncTest, CancelInEachStateStillEndsNormally)
{
    TGate release;
    TTestHttpServer server([&](const TTestRequest& r, TTestConnection& c) {
        if (r.Path() == "/body")
            c.Send("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\nbeginning");
        release.Wait();
        c.Close();
    });
    {
        // Before its thread runs: ReqStarted reaches nobody and nothing is sent.
        auto req = std::make_shared<TAsyncReq>(server.Url("/never"), "", 0, 0);
        TOutcome o;
        // The handlers are set directly instead of through the manager, and Start is given a
        // completion function that calls OnDone itself.
        req->OnStatus = [&](TAsyncReq*, uint8_t s) {
            std::lock_guard<std::mutex> g(o.lock);
            o.statuses.push_back(s);
        };
        req->OnDone = [&](TAsyncReq* r) {
            o.done = true;
            o.content = r->Content;
        };
        // After a cancel before Start, the thread sees the flag before doing anything, so no
        // status is reported, not even ReqStarted.
        req->Cancel();
        req->Start([](TAsyncReq* r) {
            if (r->OnDone)
                r->OnDone(r);
        });
        ASSERT_TRUE(Wait(o));
        EXPECT_TRUE(o.Statuses().empty());
        EXPECT_EQ(o.content, "");
        EXPECT_EQ(server.RequestCount(), 0u);
    }
    {
        // After the thread's own look at the flag and before the client's first pass: the client, not yet in
        // a transfer, has nothing to stop, so the pass itself must end the request.
        TAsyncReq req(server.Url("/late"), "", 0, 0);
        // After a cancel, the client's Get called directly on this thread must throw EIdAborted
        // without connecting.
        req.Cancel();
        TMemoryStream body;
        EXPECT_THROW(req.HTTP->Get(req.URL, body), EIdAborted);
        EXPECT_EQ(server.RequestCount(), 0u);
    }
    struct TCase {
        const char* path;
        uint8_t waitFor; // cancel once this status came
    };
    // /headers never replies, so its cancel lands after ReqSent while waiting for headers. /body
    // sends part of a large body and then stalls, so its cancel lands mid-body.
    for (const TCase& c : { TCase { "/headers", ReqSent }, TCase { "/body", ReqData } }) {
        SCOPED_TRACE(c.path);
        TOutcome o;
        TAsyncReq* req = Start(server.Url(c.path), o);
        ASSERT_TRUE(disp.PumpUntil([&] { return o.Count(c.waitFor) > 0; }));
        const size_t before = o.Statuses().size();
        req->Cancel();
        ASSERT_TRUE(Wait(o, 5s)) << "the cancel did not stop the transfer";
        EXPECT_EQ(o.content, "");
        // At most one status may follow the cancel: one the thread was already delivering.
        EXPECT_LE(o.Statuses().size(), before + 1); // only a call already under way
    }
    release.Open();
}

TEST_F(UAsyncTest, ContentIsCappedAt64MiB)
{
    // MaxContent plus 1 MiB of zeros is small once gzipped but decodes past the cap.
    const std::string bomb = GzipBytes(std::string(TAsyncReq::MaxContent + (1 << 20), '\0'));
    TTestHttpServer server([&](const TTestRequest& r, TTestConnection& c) {
        if (r.Path() == "/bomb") {
            c.Reply(200, "OK", bomb, { "Content-Encoding: gzip" });
            return;
        }
        // /huge sends 4 MiB beyond the cap without compression. The loop stops when Send fails,
        // which happens once the client drops the connection.
        const size_t total = TAsyncReq::MaxContent + (4 << 20);
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(total) + "\r\n\r\n");
        const std::string block(1 << 20, 'z');
        for (size_t sent = 0; sent < total && c.Send(block);)
            sent += block.size();
    });
    for (const char* path : { "/huge", "/bomb" }) {
        SCOPED_TRACE(path);
        TOutcome o;
        Start(server.Url(path), o);
        ASSERT_TRUE(Wait(o, 60s));
        EXPECT_EQ(o.content, "");
        // Going over the cap empties the content but keeps the 200.
        EXPECT_EQ(o.code, 200);
    }
}

TEST_F(UAsyncTest, CancelAllWaitsForTheEndsAndKillsWhatRemains)
{
    TGate release, stuck;
    TTestHttpServer server([&](const TTestRequest&, TTestConnection& c) {
        release.Wait();
        c.Close();
    });
    TOutcome a, b;
    Start(server.Url("/a"), a);
    Start(server.Url("/b"), b);
    // Both requests have reached the server, whose handler blocks on release, before CancelAll
    // runs.
    ASSERT_TRUE(disp.PumpUntil([&] { return server.RequestCount() == 2; }));
    // CancelAll returns only after both done callbacks have run, so the checks follow without
    // pumping.
    manager.CancelAll();
    EXPECT_TRUE(a.done);
    EXPECT_TRUE(b.done);
    EXPECT_EQ(manager.Count(), 0u);

    // A thread that does not end (its status handler blocks) is cut loose after the 25 waits: it leaves the
    // list and never reports its end.
    TOutcome c;
    std::atomic<bool> blocking { false };
    // The started handler blocks the request thread on stuck, where a cancel cannot reach it.
    Start(server.Url("/c"), c, [&](TAsyncReq*) {
        blocking = true;
        stuck.Wait();
    });
    ASSERT_TRUE(disp.PumpUntil([&] { return blocking.load(); }));
    const auto t0 = std::chrono::steady_clock::now();
    manager.CancelAll();
    // CancelAll must wait at least four seconds before giving up on the blocked thread.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 4s);
    EXPECT_EQ(manager.Count(), 0u);
    stuck.Open();
    disp.PumpFor(300ms);
    // Even once the thread is freed, its done callback never arrives.
    EXPECT_FALSE(c.done);
    release.Open();
}

TEST_F(UAsyncTest, DestroyingTheManagerKillsWithoutWaiting)
{
    TGate release;
    TTestHttpServer server([&](const TTestRequest&, TTestConnection& c) {
        release.Wait();
        c.Close();
    });
    TOutcome o;
    {
        // This manager is destroyed while the server is still holding its request.
        TAsyncManager local;
        local.Request(
            server.Url("/slow"), "", [&](TAsyncReq*) { o.done = true; }, {}, 0, 0, amGet);
        ASSERT_TRUE(disp.PumpUntil([&] { return server.RequestCount() == 1; }));
    }
    // The pump shows that no done was queued to arrive later either.
    disp.PumpFor(300ms);
    EXPECT_FALSE(o.done);
    release.Open();
}

TEST_F(UAsyncTest, PagesFromNginx)
{
    if (!TNginxServer::Available())
        GTEST_SKIP() << "nginx not installed";
    TTempDir root;
    std::filesystem::create_directories(root.Path() / "gzip");
    std::filesystem::create_directories(root.Path() / "files");
    std::string page;
    for (int i = 0; i < 50000; ++i)
        page += "<div class=\"video\">" + std::to_string(i) + "</div>\n";
    WriteWholeFile(root.File("gzip/watch.html"), page);
    WriteWholeFile(root.File("files/version.txt"), "1.40\n");
    TNginxServer nginx(root.Path().string());
    struct TCase {
        std::string url;
        uint32_t start, end;
        std::string content;
        int code;
    };
    // The range 5 to 9 includes both ends, so it returns five bytes with 206. A missing file gives
    // 404 and empty content.
    const std::vector<TCase> cases = {
        { nginx.Url("/gzip/watch.html"), 0, 0, page, 200 },
        { nginx.Url("/gzip/watch.html"), 5, 9, page.substr(5, 5), 206 },
        { nginx.Url("/files/version.txt"), 0, 0, "1.40\n", 200 },
        { nginx.Url("/files/none.txt"), 0, 0, "", 404 },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.url);
        TOutcome o;
        Start(c.url, o, {}, c.start, c.end);
        ASSERT_TRUE(Wait(o));
        EXPECT_EQ(o.code, c.code);
        EXPECT_EQ(o.content, c.content);
    }
}

} // namespace
