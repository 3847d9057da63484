/*
 * Drives TBrowser end to end against local test HTTP servers. Each test pumps a test dispatcher
 * until the navigate-complete and document-complete callbacks have been recorded in the fixture's
 * event list. Before each test the fixture points the XDG cache and config directories into a
 * fresh temporary home and resets the session-wide proxy and user agent. Tests cover redirects,
 * POST bodies, cookie scoping and persistence, privacy levels, charsets, page clearing, meta
 * refresh, replaced and failed navigations, destruction from handlers, TLS verification and
 * program end.
 */
#include "platform/browser/Browser.h"

#include "platform/http/UrlMon.h"
#include "platform/inet/Privacy.h"
#include "platform/inet/UrlCache.h"
#include "platform/kernel/EndSignalsTestSeam.h"
#include "support/HTTPSub.h"
#include "tests/common/EnvVar.h"
#include "tests/common/TempDir.h"
#include "tests/common/TestDispatcher.h"
#include "tests/common/TestHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <memory>

using platform::TBrowser;

namespace {

// One recorded callback: kind tells which of the two handlers fired and url is the address it
// reported. The defaulted equality lets whole event sequences be compared with EXPECT_EQ.
struct TEvent {
    std::string kind; // "nav" or "doc"
    std::string url;
    bool operator==(const TEvent&) const = default;
};

// Lets gtest print an event as its kind and url when a sequence comparison fails.
std::ostream& operator<<(std::ostream& os, const TEvent& e)
{
    return os << e.kind << " " << e.url;
}

void SetProxy(const std::string& hostPort)
{
    INTERNET_PROXY_INFO info { hostPort.empty() ? INTERNET_OPEN_TYPE_DIRECT : INTERNET_OPEN_TYPE_PROXY,
        hostPort.c_str(), nullptr };
    ASSERT_EQ(UrlMkSetSessionOption(INTERNET_OPTION_PROXY, &info, sizeof info, 0), S_OK);
}

void SetSessionUserAgent(const std::string& ua)
{
    // The length passed counts the terminating NUL, so an empty string passes 1. A browser whose
    // own UserAgent is empty falls back to this value.
    ASSERT_EQ(UrlMkSetSessionOption(URLMON_OPTION_USERAGENT, ua.c_str(), static_cast<DWORD>(ua.size() + 1), 0), S_OK);
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A handler that stalls until released, and notices when the client has gone.
struct TStall {
    // Lets the test stop the trickle early. Otherwise the handler keeps sending for up to 3000
    // rounds of 10 ms, about 30 seconds.
    std::atomic<bool> released { false };
    // Becomes true only when a send fails, which is how a test learns that the browser has dropped
    // the connection.
    std::atomic<bool> clientGone { false };
    // Counts handler entries, so a test can wait until the slow request has really reached the
    // server before acting.
    std::atomic<int> started { 0 };

    void Serve(TTestConnection& conn)
    {
        ++started;
        // Announces a 10,000,000-byte HTML body but then sends only single spaces. The browser
        // never sees the document end and stays busy while the connection is open.
        if (!conn.Send("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 10000000\r\n\r\n<p>"))
            return;
        for (int i = 0; i < 3000 && !released; ++i) {
            if (!conn.Send(std::string(1, ' '))) {
                clientGone = true;
                return;
            }
            conn.SleepMs(10);
        }
        // Closing after release or timeout ends the response well short of its declared length.
        conn.Close();
    }
};

// Each test gets its own temporary home, dispatcher and event log, and browsers built by
// MakeBrowser append to that log.
class BrowserTest : public ::testing::Test {
protected:
    // Both XDG variables are set before any browser is made, so the cookie files and configuration
    // a test writes stay inside its own temporary home. The proxy and user agent are session-wide,
    // so they are reset here as well.
    void SetUp() override
    {
        ::setenv("XDG_CACHE_HOME", m_home.File("cache").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", m_home.File("config").c_str(), 1);
        SetProxy("");
        SetSessionUserAgent("");
    }

    std::unique_ptr<TBrowser> MakeBrowser()
    {
        auto b = std::make_unique<TBrowser>();
        // The lambdas capture this, so a browser made here must not outlive the fixture. Tests
        // that later replace OnNavigateComplete2 must push the nav event themselves to keep the
        // log complete.
        b->OnNavigateComplete2 = [this](const std::string& url) { events.push_back({ "nav", url }); };
        b->OnDocumentComplete = [this](const std::string& url) { events.push_back({ "doc", url }); };
        return b;
    }

    size_t DocCount() const
    {
        // Only document-complete events are counted, since they mark the end of a navigation;
        // navigate-complete events are ignored.
        return static_cast<size_t>(
            std::count_if(events.begin(), events.end(), [](const TEvent& e) { return e.kind == "doc"; }));
    }

    // Pumps until `count` document-complete events have arrived in all.
    bool WaitDocuments(size_t count)
    {
        // The count is cumulative over the whole test, so callers pass the current DocCount plus
        // the number of new documents they expect.
        return dispatcher.PumpUntil([&] { return DocCount() >= count; });
    }

    // Navigates and waits for the document; the events of this navigation are returned.
    std::vector<TEvent> Load(TBrowser& b, const std::string& url)
    {
        // Both counts are taken before Navigate, so events of earlier navigations are excluded
        // from the wait and from the returned slice.
        const size_t before = events.size();
        const size_t docs = DocCount();
        b.Navigate(url);
        EXPECT_TRUE(WaitDocuments(docs + 1)) << url;
        // Slices from the index recorded before navigating. With before = 3 and two new events,
        // the result holds events[3] and events[4].
        return std::vector<TEvent>(events.begin() + static_cast<std::ptrdiff_t>(before), events.end());
    }

    TTempDir m_home;
    // Callbacks arrive only while a test pumps this dispatcher, which is why the event log is
    // still empty right after Navigate returns.
    TTestDispatcher dispatcher;
    std::vector<TEvent> events;
};

} // namespace

// Navigate is asynchronous: Busy turns true at once and no event appears until the dispatcher is
// pumped. After the 302, both events report the redirected address with its query, not the address
// given to Navigate.
TEST_F(BrowserTest, NavigateReturnsAtOnceAndDeliversBothEventsUnderTheFinalAddress)
{
    TTestHttpServer server([](const TTestRequest& req, TTestConnection& conn) {
        if (req.Path() == "/start")
            conn.Reply(302, "Found", "", { "Location: /final?x=1" });
        else
            conn.Reply(200, "OK", "<html><body><p>hello</p></body></html>", { "Content-Type: text/html" });
    });
    auto b = MakeBrowser();
    EXPECT_FALSE(b->Busy());
    b->Navigate(server.Url("/start"));
    EXPECT_TRUE(b->Busy());
    EXPECT_TRUE(events.empty());
    ASSERT_TRUE(WaitDocuments(1));
    const std::string final = server.Url("/final?x=1");
    EXPECT_EQ(events, (std::vector<TEvent> { { "nav", final }, { "doc", final } }));
    // Busy falls back to false once the document-complete event has been delivered.
    EXPECT_FALSE(b->Busy());
    EXPECT_EQ(b->LocationURL(), final);
    EXPECT_EQ(b->DocumentElementInnerHTML(), "<body><p>hello</p></body>");
}

TEST_F(BrowserTest, AboutBlankIsAnEmptyDocumentWithoutARequest)
{
    TTestHttpServer server([](const TTestRequest&, TTestConnection& conn) { conn.Reply(200, "OK", "<p>page"); });
    auto b = MakeBrowser();
    Load(*b, server.Url("/"));
    // Clearing the log and the server's request list after a real page makes the later checks
    // count only what the blank navigation produces.
    events.clear();
    server.ClearRequests();
    // The address is matched regardless of case. It must complete even under the no-history and
    // no-cache flags, and both events report it exactly as written.
    b->Navigate2("About:Blank", platform::navNoHistory | platform::navNoReadFromCache | platform::navNoWriteToCache);
    EXPECT_TRUE(b->Busy());
    ASSERT_TRUE(WaitDocuments(1));
    EXPECT_EQ(events, (std::vector<TEvent> { { "nav", "About:Blank" }, { "doc", "About:Blank" } }));
    EXPECT_EQ(b->DocumentElementInnerHTML(), "");
    EXPECT_EQ(b->DocumentCookie(), "");
    // The blank document is built without contacting the server at all.
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(BrowserTest, UserAgentIsTheBrowsersOwnElseTheSessions)
{
    TTestHttpServer server([](const TTestRequest&, TTestConnection& conn) { conn.Reply(200, "OK", "ok"); });
    // The browser's own UserAgent wins when it is non-empty; an empty one makes the request carry
    // the session user agent.
    const struct {
        const char* own;
        const char* session;
        const char* expected;
    } cases[] = {
        { "Own/1.0", "Session/2.0", "Own/1.0" },
        { "", "Session/2.0", "Session/2.0" },
    };
    for (const auto& c : cases) {
        // The session value is set before the browser of each round is made and navigates.
        SetSessionUserAgent(c.session);
        auto b = MakeBrowser();
        b->UserAgent = c.own;
        server.ClearRequests();
        Load(*b, server.Url("/"));
        ASSERT_EQ(server.RequestCount(), 1u);
        EXPECT_EQ(server.Requests()[0].Header("User-Agent"), c.expected);
    }
}

TEST_F(BrowserTest, PostSendsExactlyTheBytesAndTheGivenHeaders)
{
    TTestHttpServer server([](const TTestRequest&, TTestConnection& conn) { conn.Reply(200, "OK", "done"); });
    // Built by concatenation so the '\0' stays inside the string; a plain string literal would end
    // at the NUL. The server must see every byte unchanged, high bytes and NUL included.
    const std::string form = std::string("mail=a%40b.example&password=p%20w&raw=\xB0\xA1&nul=") + '\0' + "end";
    const struct {
        const char* headers;
        std::vector<std::pair<std::string, std::string>> expected;
    } cases[] = {
        { "Content-Type: application/x-www-form-urlencoded",
            { { "Content-Type", "application/x-www-form-urlencoded" } } },
        { "Content-Type: text/plain\r\nX-Extra: 1\r\n", { { "Content-Type", "text/plain" }, { "X-Extra", "1" } } },
    };
    for (const auto& c : cases) {
        auto b = MakeBrowser();
        server.ClearRequests();
        const size_t docs = DocCount();
        // Here a body and extra header text are given, and the server must see a POST with that
        // body.
        b->Navigate2(server.Url("/login"), 0, "", form, c.headers);
        ASSERT_TRUE(WaitDocuments(docs + 1));
        ASSERT_EQ(server.RequestCount(), 1u);
        const TTestRequest req = server.Requests()[0];
        EXPECT_EQ(req.method, "POST");
        EXPECT_EQ(req.body, form);
        for (const auto& [name, value] : c.expected) {
            // Headers returns every value of the name, so a header sent twice would fail this
            // comparison.
            EXPECT_EQ(req.Headers(name), std::vector<std::string> { value }) << name;
        }
        // The POST must go out without an Expect header.
        EXPECT_FALSE(req.HasHeader("Expect"));
    }
}

TEST_F(BrowserTest, RedirectsStoreTheCookiesOfEveryHop)
{
    // Chain: /login answers 302 and sets a, /step answers 303 and sets b, /keep answers 307 with
    // no cookie, and /final answers 200 and sets c.
    TTestHttpServer server([](const TTestRequest& req, TTestConnection& conn) {
        const std::string path = req.Path();
        if (path == "/login")
            conn.Reply(302, "Found", "", { "Set-Cookie: a=1; Path=/", "Location: /step" });
        else if (path == "/step")
            conn.Reply(303, "See Other", "", { "Set-Cookie: b=2; Path=/", "Location: /keep" });
        else if (path == "/keep")
            conn.Reply(307, "Temporary Redirect", "", { "Location: /final" });
        else
            conn.Reply(200, "OK", "<p>in", { "Set-Cookie: c=3; Path=/" });
    });
    auto b = MakeBrowser();
    b->Navigate2(server.Url("/login"), 0, "", "user=x", "Content-Type: application/x-www-form-urlencoded");
    ASSERT_TRUE(WaitDocuments(1));
    const auto requests = server.Requests();
    // All four hops come from the single Navigate2 call, one request per hop.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].Header("Cookie"), "");
    // After a 302 or 303 the browser goes on with a GET and leaves the form behind.
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].body, "");
    EXPECT_FALSE(requests[1].HasHeader("Content-Type"));
    // Each hop carries the cookies stored by the hops before it, in the order they were set: a
    // after the first hop, a and b after the second.
    EXPECT_EQ(requests[1].Header("Cookie"), "a=1");
    EXPECT_EQ(requests[2].Header("Cookie"), "a=1; b=2");
    // The 307 repeats the method of the request it answers, which is the GET that followed the
    // 303, so the last request is a GET and not the original POST.
    EXPECT_EQ(requests[3].method, "GET");
    const std::string final = server.Url("/final");
    // Only the final address is reported; the intermediate hops raise no events.
    EXPECT_EQ(events, (std::vector<TEvent> { { "nav", final }, { "doc", final } }));
    // All three cookies, including the one set by the final page, are visible to the document.
    EXPECT_EQ(b->DocumentCookie(), "a=1; b=2; c=3");
}

// Unlike the 302 and 303 above, a 307 keeps the method, the body and the Content-Type of the first
// request.
TEST_F(BrowserTest, A307KeepsThePostAndItsBody)
{
    TTestHttpServer server([](const TTestRequest& req, TTestConnection& conn) {
        if (req.Path() == "/old")
            conn.Reply(307, "Temporary Redirect", "", { "Location: /new" });
        else
            conn.Reply(200, "OK", "ok");
    });
    auto b = MakeBrowser();
    b->Navigate2(server.Url("/old"), 0, "", "k=v", "Content-Type: application/x-www-form-urlencoded");
    ASSERT_TRUE(WaitDocuments(1));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].body, "k=v");
    EXPECT_EQ(requests[1].Header("Content-Type"), "application/x-www-form-urlencoded");
}

// The server is the session proxy, so the pages can live on made-up host names.
TEST_F(BrowserTest, ProxiedPagesAndTheDocumentCookie)
{
    TTestHttpServer proxy([](const TTestRequest& req, TTestConnection& conn) {
        // As a proxy, the server sees absolute targets for made-up hosts, so it dispatches on Host
        // plus Path.
        const std::string where = req.Host() + req.Path();
        if (where == "www.site.test/dir/page")
            conn.Reply(200, "OK", "<p>page",
                { "Set-Cookie: host=1", "Set-Cookie: dom=2; Domain=.site.test; Path=/",
                    "Set-Cookie: http=3; Path=/; HttpOnly", "Set-Cookie: scoped=4; Path=/dir",
                    "Set-Cookie: other=5; Path=/else", "Set-Cookie: old=6; Expires=Thu, 01 Jan 1970 00:00:00 GMT",
                    "Set-Cookie: tmp=7; Path=/", "Set-Cookie: foreign=8; Domain=elsewhere.test" });
        else if (where == "www.site.test/dir/forget")
            conn.Reply(200, "OK", "<p>forget", { "Set-Cookie: tmp=; Path=/; Max-Age=0" });
        else
            conn.Reply(200, "OK", "<p>other");
    });
    SetProxy("127.0.0.1:" + std::to_string(proxy.Port()));
    auto b = MakeBrowser();
    const auto first = Load(*b, "http://www.site.test/dir/page");
    EXPECT_EQ(first,
        (std::vector<TEvent> {
            { "nav", "http://www.site.test/dir/page" }, { "doc", "http://www.site.test/dir/page" } }));
    ASSERT_EQ(proxy.RequestCount(), 1u);
    // Through the proxy, the request line carries the full absolute URL rather than only the path.
    EXPECT_EQ(proxy.Requests()[0].target, "http://www.site.test/dir/page");
    // host and scoped have path /dir (host takes the default path of /dir/page), while dom and tmp
    // have /. Longer paths come first, then creation order. http is HttpOnly, other's /else does
    // not match, old is already expired and foreign names another domain, so none of them appear.
    EXPECT_EQ(b->DocumentCookie(), "host=1; scoped=4; dom=2; tmp=7");

    const struct {
        const char* url;
        // documentCookie leaves out HttpOnly cookies, while sentCookie is the Cookie header the
        // proxy receives.
        const char* documentCookie;
        // In the forget case tmp=7 is still sent, because its Max-Age=0 deletion arrives in the
        // reply to that same request. The document that results no longer shows it.
        const char* sentCookie;
    } cases[] = {
        { "http://www.site.test/dir/forget", "host=1; scoped=4; dom=2", "host=1; scoped=4; dom=2; http=3; tmp=7" },
        { "http://www.site.test/dir/x", "host=1; scoped=4; dom=2", "host=1; scoped=4; dom=2; http=3" },
        { "http://www.site.test/", "dom=2", "dom=2; http=3" },
        { "http://www.site.test/else/", "other=5; dom=2", "other=5; dom=2; http=3" },
        { "http://sub.site.test/dir/page", "dom=2", "dom=2" },
        { "http://site.test/", "dom=2", "dom=2" },
        { "http://elsewhere.test/", "", "" },
        { "http://notsite.test/", "", "" },
    };
    for (const auto& c : cases) {
        proxy.ClearRequests();
        Load(*b, c.url);
        ASSERT_EQ(proxy.RequestCount(), 1u) << c.url;
        EXPECT_EQ(proxy.Requests()[0].Header("Cookie"), c.sentCookie) << c.url;
        EXPECT_EQ(b->DocumentCookie(), c.documentCookie) << c.url;
    }

    // The cleared proxy setting applies to the existing browser: its next request goes straight to
    // the new server with a path-only target.
    SetProxy("");
    TTestHttpServer direct([](const TTestRequest&, TTestConnection& conn) { conn.Reply(200, "OK", "direct"); });
    proxy.ClearRequests();
    Load(*b, direct.Url("/d"));
    EXPECT_EQ(proxy.RequestCount(), 0u);
    ASSERT_EQ(direct.RequestCount(), 1u);
    EXPECT_EQ(direct.Requests()[0].target, "/d");
}

TEST_F(BrowserTest, PersistentCookiesReachTheCacheAndTheNextBrowser)
{
    TTestHttpServer server([](const TTestRequest& req, TTestConnection& conn) {
        if (req.Path() == "/set")
            conn.Reply(200, "OK", "set",
                { "Set-Cookie: keep=1; Max-Age=3600; Path=/", "Set-Cookie: session=2; Path=/",
                    "Set-Cookie: hidden=3; Expires=Wed, 09 Jun 2100 10:18:14 GMT; Path=/; HttpOnly" });
        else
            conn.Reply(200, "OK", "page");
    });
    {
        // The first browser is destroyed at the end of this block, before the cache is read.
        auto first = MakeBrowser();
        Load(*first, server.Url("/set"));
    }
    // Only the cookies with Max-Age or Expires reach the cache, in the order they were set; the
    // HttpOnly one is stored too, and the session cookie is not.
    const auto stored = UrlCacheReadCookies("127.0.0.1", "/");
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].Name, "keep");
    EXPECT_EQ(stored[0].Value, "1");
    // Max-Age=3600 becomes an absolute expiry. The 3000-second bound stays below 3600 to allow for
    // time spent in the test.
    EXPECT_GT(stored[0].ExpiresUnix, std::time(nullptr) + 3000);
    EXPECT_EQ(stored[1].Name, "hidden");

    server.ClearRequests();
    auto second = MakeBrowser();
    Load(*second, server.Url("/next"));
    ASSERT_EQ(server.RequestCount(), 1u);
    // The new browser sends both stored cookies, the HttpOnly one included; session=2 went with
    // the first browser.
    EXPECT_EQ(server.Requests()[0].Header("Cookie"), "keep=1; hidden=3");
    // hidden is HttpOnly, so the document sees only keep.
    EXPECT_EQ(second->DocumentCookie(), "keep=1");
}

TEST_F(BrowserTest, PrivacyPreferenceDecidesWhetherCookiesAreKept)
{
    TTestHttpServer server([](const TTestRequest& req, TTestConnection& conn) {
        conn.Reply(200, "OK", "page", { "Set-Cookie: s=1; Path=/", "Set-Cookie: p=2; Path=/; Max-Age=3600" });
    });
    const struct {
        DWORD level;
        bool kept;
    } cases[] = {
        { PRIVACY_TEMPLATE_NO_COOKIES, false },
        { PRIVACY_TEMPLATE_HIGH, false },
        { PRIVACY_TEMPLATE_MEDIUM_HIGH, true },
        { PRIVACY_TEMPLATE_MEDIUM, true },
    };
    for (const auto& c : cases) {
        // Removing the cache directory each round stops persistent cookies stored under the
        // previous level from reaching this one.
        std::filesystem::remove_all(m_home.File("cache"));
        // The first-party preference for the Internet zone is set before the browser of the round
        // exists.
        ASSERT_EQ(
            PrivacySetZonePreferenceW(URLZONE_INTERNET, PRIVACY_TYPE_FIRST_PARTY, c.level, nullptr), ERROR_SUCCESS);
        auto b = MakeBrowser();
        server.ClearRequests();
        Load(*b, server.Url("/a"));
        Load(*b, server.Url("/b"));
        ASSERT_EQ(server.RequestCount(), 2u);
        // Under the no-cookies and high levels neither cookie is kept, not even for the session;
        // at medium-high and medium both are. Only p has Max-Age, so a kept round leaves exactly
        // one cookie in the cache.
        EXPECT_EQ(server.Requests()[1].Header("Cookie"), c.kept ? "s=1; p=2" : "") << c.level;
        EXPECT_EQ(b->DocumentCookie(), c.kept ? "s=1; p=2" : "") << c.level;
        EXPECT_EQ(UrlCacheReadCookies("127.0.0.1", "/").size(), c.kept ? 1u : 0u) << c.level;
    }
}

TEST_F(BrowserTest, PagesInJapaneseCharsetsAreReadByTheirMetaTag)
{
    const struct {
        const char* meta;
        std::string title; // "ニコニコ動画" in the page's charset
    } cases[] = {
        { "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">",
            "\x83\x6a\x83\x52\x83\x6a\x83\x52\x93\xae\x89\xe6" },
        { "<meta charset=\"EUC-JP\">", "\xa5\xcb\xa5\xb3\xa5\xcb\xa5\xb3\xc6\xb0\xb2\xe8" },
    };
    for (const auto& c : cases) {
        const std::string page = std::string("<html><head>") + c.meta + "<title>" + c.title + "</title></head><body>"
            + c.title + "</body></html>";
        TTestHttpServer server([&](const TTestRequest&, TTestConnection& conn) {
            // The header names text/html without a charset, so the meta tag is the only hint for
            // decoding the bytes.
            conn.Reply(200, "OK", page, { "Content-Type: text/html" });
        });
        auto b = MakeBrowser();
        Load(*b, server.Url("/watch"));
        const std::string inner = b->DocumentElementInnerHTML();
        // The title and the body must both come out as UTF-8 text.
        EXPECT_TRUE(Contains(inner, "<title>ニコニコ動画</title>")) << inner;
        EXPECT_TRUE(Contains(inner, "<body>ニコニコ動画</body>")) << inner;
    }
}

TEST_F(BrowserTest, ClearPageEmptiesTheDocumentWithoutARequestOrAnEvent)
{
    TTestHttpServer server([](const TTestRequest&, TTestConnection& conn) {
        conn.Reply(200, "OK", "<title>t</title><p>text", { "Set-Cookie: c=1" });
    });
    auto b = MakeBrowser();
    Load(*b, server.Url("/page"));
    ASSERT_FALSE(b->DocumentElementInnerHTML().empty());
    events.clear();
    server.ClearRequests();
    // Writing an empty string and refreshing clears the page. The document empties at once, with
    // no request and no event, while the address and cookies of the loaded page stay.
    b->DocumentWrite("");
    b->Refresh();
    EXPECT_EQ(b->DocumentElementInnerHTML(), "");
    // Pumping for 300 ms gives any stray event or request time to show up.
    dispatcher.PumpFor(std::chrono::milliseconds(300));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_FALSE(b->Busy());
    EXPECT_EQ(b->LocationURL(), server.Url("/page"));
    EXPECT_EQ(b->DocumentCookie(), "c=1");

    // Successive writes are joined, so after Refresh the two pieces form one paragraph.
    b->DocumentWrite("<p>one ");
    b->DocumentWrite("two</p>");
    b->Refresh();
    EXPECT_EQ(b->DocumentElementInnerHTML(), "<body><p>one two</p></body>");
}

TEST_F(BrowserTest, FailedNavigationsStillComplete)
{
    TTestHttpServer server([](const TTestRequest& req, TTestConnection& conn) {
        if (req.Path() == "/missing")
            conn.Reply(404, "Not Found", "<p>not here", { "Set-Cookie: seen=1" });
        else if (req.Path() == "/huge") {
            conn.Send("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n");
            // The handler streams 70 chunks of 1 MiB each, 70 MiB in all, and the case expects an
            // empty document.
            const std::string mib(size_t(1) << 20, 'x');
            char size[32];
            // The chunk-size line is in hex: 1 << 20 is 1048576, which prints as 100000.
            std::snprintf(size, sizeof size, "%zx\r\n", mib.size());
            for (int i = 0; i < 70; ++i)
                if (!conn.Send(std::string(size) + mib + "\r\n"))
                    return;
            conn.Send("0\r\n\r\n");
        } else
            conn.Reply(200, "OK", "ok");
    });
    // The case expects no server to answer on this port, so the connection fails.
    const std::string refused = "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/page";
    const struct {
        std::string url;
        std::string innerHtml;
        std::string cookie;
    } cases[] = {
        { server.Url("/missing"), "<body><p>not here</p></body>", "seen=1" },
        { server.Url("/huge"), "", "seen=1" },
        { refused, "", "seen=1" }, // cookies do not care for the port
        { "file:///etc/passwd", "", "" },
        { "not a url", "", "" },
    };
    auto b = MakeBrowser();
    // One browser runs all the cases in order, so each expectation depends on the cases before it.
    for (const auto& c : cases) {
        events.clear();
        Load(*b, c.url);
        EXPECT_EQ(events, (std::vector<TEvent> { { "nav", c.url }, { "doc", c.url } })) << c.url;
        EXPECT_EQ(b->LocationURL(), c.url);
        EXPECT_EQ(b->DocumentElementInnerHTML(), c.innerHtml) << c.url;
        EXPECT_EQ(b->DocumentCookie(), c.cookie) << c.url;
        EXPECT_FALSE(b->Busy());
    }
}

TEST_F(BrowserTest, ANewNavigationReplacesTheRunningOne)
{
    TStall stall;
    TTestHttpServer server([&](const TTestRequest& req, TTestConnection& conn) {
        if (req.Path() == "/slow")
            stall.Serve(conn);
        else
            conn.Reply(200, "OK", "<p>fast");
    });
    auto b = MakeBrowser();
    b->Navigate(server.Url("/slow"));
    // Waiting until the slow handler has started makes the second Navigate interrupt a request
    // that is already in progress.
    ASSERT_TRUE(dispatcher.PumpUntil([&] { return stall.started > 0; }));
    b->Navigate(server.Url("/fast"));
    ASSERT_TRUE(WaitDocuments(1));
    // The abandoned request must be torn down, which the stall handler sees as a failed send.
    ASSERT_TRUE(dispatcher.PumpUntil([&] { return stall.clientGone.load(); }));
    stall.released = true;
    // After releasing the handler, further pumping shows that the old navigation raises no late
    // events.
    dispatcher.PumpFor(std::chrono::milliseconds(200));
    const std::string fast = server.Url("/fast");
    EXPECT_EQ(events, (std::vector<TEvent> { { "nav", fast }, { "doc", fast } }));
    EXPECT_EQ(b->DocumentElementInnerHTML(), "<body><p>fast</p></body>");
}

TEST_F(BrowserTest, NavigatingFromTheNavigateCompleteHandlerDropsTheOldDocumentComplete)
{
    TTestHttpServer server([](const TTestRequest& req, TTestConnection& conn) {
        // Each reply sets n to the request method, so the final cookie shows which request was
        // stored last.
        conn.Reply(200, "OK", "<p>" + req.Path(), { "Set-Cookie: n=" + req.method });
    });
    auto b = MakeBrowser();
    // This replaces the fixture's handler, so it records the nav event itself.
    b->OnNavigateComplete2 = [&](const std::string& url) {
        events.push_back({ "nav", url });
        // Busy is already true while the navigate-complete handler runs.
        EXPECT_TRUE(b->Busy());
        // From inside the handler for /watch, the page is cleared and a POST to /login begins; the
        // document-complete for /watch must then never be raised.
        if (url == server.Url("/watch")) {
            b->DocumentWrite("");
            b->Refresh();
            b->Navigate2(server.Url("/login"), 0, "", "a=b", "Content-Type: application/x-www-form-urlencoded");
        }
    };
    b->Navigate(server.Url("/watch"));
    ASSERT_TRUE(WaitDocuments(1));
    dispatcher.PumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(events,
        (std::vector<TEvent> {
            { "nav", server.Url("/watch") }, { "nav", server.Url("/login") }, { "doc", server.Url("/login") } }));
    // n=POST shows that the /login reply overwrote the n=GET set by /watch.
    EXPECT_EQ(b->DocumentCookie(), "n=POST");
    EXPECT_FALSE(b->Busy());
}

TEST_F(BrowserTest, DestroyingTheBrowserEndsItsNavigationAndEvents)
{
    TStall stall;
    TTestHttpServer server([&](const TTestRequest&, TTestConnection& conn) { stall.Serve(conn); });
    {
        auto b = MakeBrowser();
        // Leaving the block destroys the browser while the slow response is still streaming.
        b->Navigate(server.Url("/slow"));
        ASSERT_TRUE(dispatcher.PumpUntil([&] { return stall.started > 0; }));
    }
    // Destroying the browser must drop its connection, which the stall handler notices as a failed
    // send.
    ASSERT_TRUE(dispatcher.PumpUntil([&] { return stall.clientGone.load(); }));
    stall.released = true;

    // Events already posted when the browser goes are dropped too.
    {
        auto b = MakeBrowser();
        // about:blank needs no request, so its events can be queued immediately, before the
        // browser is destroyed on the next line.
        b->Navigate("about:blank");
    }
    dispatcher.PumpFor(std::chrono::milliseconds(200));
    // Neither destroyed browser may deliver an event.
    EXPECT_TRUE(events.empty());
}

TEST_F(BrowserTest, AHandlerMayDestroyTheBrowser)
{
    TTestHttpServer server([](const TTestRequest&, TTestConnection& conn) { conn.Reply(200, "OK", "<p>x"); });
    auto b = MakeBrowser();
    b->OnNavigateComplete2 = [&](const std::string& url) {
        events.push_back({ "nav", url });
        // Resetting the unique_ptr destroys the browser inside its own callback, and nothing may
        // follow from it afterwards.
        b.reset();
    };
    b->Navigate(server.Url("/"));
    // Waits until the handler has run and the pointer is empty.
    ASSERT_TRUE(dispatcher.PumpUntil([&] { return !b; }));
    dispatcher.PumpFor(std::chrono::milliseconds(100));
    // Only the nav event appears; the doc event of the destroyed browser is never delivered.
    EXPECT_EQ(events, (std::vector<TEvent> { { "nav", server.Url("/") } }));
}

TEST_F(BrowserTest, HttpsIsVerifiedAndSecureCookiesStayOnIt)
{
    const char* const initial = std::getenv("CURL_CA_BUNDLE");
    TEnvVar envGuard("CURL_CA_BUNDLE", initial);
    TTempDir trusted, untrusted;
    // Two separate certificate sets for the same host name: the proxy serves certs, while stranger
    // supplies a CA that did not sign them.
    const TTestCertificates certs = MakeTestCertificates(trusted.Path().string(), { "secure.site.test" });
    const TTestCertificates stranger = MakeTestCertificates(untrusted.Path().string(), { "secure.site.test" });
    TTestHttpServer proxy([](const TTestRequest& req, TTestConnection& conn) {
        if (req.target.rfind("https://", 0) == 0)
            conn.Reply(200, "OK", "<p>secure", { "Set-Cookie: s=1; Secure; Path=/" });
        else
            conn.Reply(200, "OK", "<p>plain");
    });
    proxy.InterceptTls(certs);
    SetProxy("127.0.0.1:" + std::to_string(proxy.Port()));
    auto b = MakeBrowser();
    auto httpsRequests = [&] {
        std::vector<TTestRequest> out;
        for (const auto& r : proxy.Requests())
            if (r.target.rfind("https://", 0) == 0)
                out.push_back(r);
        return out;
    };

    ::setenv("CURL_CA_BUNDLE", stranger.caFile.c_str(), 1);
    // With only the stranger's CA bundle set, verification fails: the page stays empty and no
    // https request reaches the handler.
    Load(*b, "https://secure.site.test/");
    EXPECT_EQ(b->DocumentElementInnerHTML(), "");
    EXPECT_TRUE(httpsRequests().empty());

    ::setenv("CURL_CA_BUNDLE", certs.caFile.c_str(), 1);
    // With the matching CA the page loads, and its Secure cookie is stored.
    Load(*b, "https://secure.site.test/");
    EXPECT_EQ(b->DocumentElementInnerHTML(), "<body><p>secure</p></body>");
    EXPECT_EQ(b->DocumentCookie(), "s=1");

    proxy.ClearRequests();
    // Over plain http, the Secure cookie is neither sent nor visible to the document.
    Load(*b, "http://secure.site.test/");
    ASSERT_EQ(proxy.RequestCount(), 1u);
    EXPECT_EQ(proxy.Requests()[0].Header("Cookie"), "");
    EXPECT_EQ(b->DocumentCookie(), "");

    proxy.ClearRequests();
    Load(*b, "https://secure.site.test/again");
    ASSERT_EQ(httpsRequests().size(), 1u);
    // Back on https, the Secure cookie is sent again.
    EXPECT_EQ(httpsRequests()[0].Header("Cookie"), "s=1");
}

TEST_F(BrowserTest, StoredCookiesAreWhatGetIECookieReadsForTheServiceRoot)
{
    TTestHttpServer proxy([](const TTestRequest&, TTestConnection& conn) {
        conn.Reply(200, "OK", "<p>signed in",
            { "Set-Cookie: user_session=abc; Domain=.site.test; Path=/; Max-Age=3600; HttpOnly",
                "Set-Cookie: lang=ja; Domain=.site.test; Path=/; Expires=Wed, 09 Jun 2100 10:18:14 GMT",
                "Set-Cookie: host=1; Path=/; Max-Age=3600", "Set-Cookie: session=2; Domain=.site.test; Path=/" });
    });
    SetProxy("127.0.0.1:" + std::to_string(proxy.Port()));
    auto b = MakeBrowser();
    Load(*b, "http://www.site.test/login");
    // The stored site.test cookies both have an expiry, the HttpOnly one included. session=2 has
    // no expiry, and host=1 was set without a Domain, so neither appears here.
    EXPECT_EQ(GetIECookie("http://site.test/"), "user_session=abc; lang=ja");
    EXPECT_EQ(GetIECookie("http://www.site.test/"), "host=1");
}

TEST_F(BrowserTest, AMetaRefreshIsFollowedUnlessThePageWasWrittenOver)
{
    TTestHttpServer server([](const TTestRequest& req, TTestConnection& conn) {
        if (req.Path() == "/pass")
            conn.Reply(200, "OK",
                "<html><head><META HTTP-EQUIV=\"Refresh\" CONTENT=\"0; URL='/landed?a=1'\">"
                "</head><body>passing</body></html>");
        else
            conn.Reply(200, "OK", "<p>landed</p>", { "Set-Cookie: signed=yes" });
    });
    auto b = MakeBrowser();
    b->Navigate(server.Url("/pass"));
    // Two document-complete events: one for /pass, then one for the refresh target.
    ASSERT_TRUE(WaitDocuments(2));
    const std::string pass = server.Url("/pass");
    const std::string landed = server.Url("/landed?a=1");
    // The refresh target keeps its query, and both events of /pass arrive before those of the
    // landed page.
    EXPECT_EQ(events, (std::vector<TEvent> { { "nav", pass }, { "doc", pass }, { "nav", landed }, { "doc", landed } }));
    EXPECT_EQ(b->DocumentCookie(), "signed=yes");

    // A page cleared from its navigate-complete handler no longer asks to be refreshed.
    events.clear();
    // This handler clears every page as soon as it has navigated; it replaces the fixture's
    // handler, so it records nav itself.
    b->OnNavigateComplete2 = [&](const std::string& url) {
        events.push_back({ "nav", url });
        b->DocumentWrite("");
        b->Refresh();
    };
    Load(*b, pass);
    dispatcher.PumpFor(std::chrono::milliseconds(300));
    // Only the events of /pass arrive, because clearing the page cancelled its refresh.
    EXPECT_EQ(events, (std::vector<TEvent> { { "nav", pass }, { "doc", pass } }));
}

TEST_F(BrowserTest, ANavigationDuringARefreshDelayReplacesIt)
{
    TTestHttpServer server([](const TTestRequest& req, TTestConnection& conn) {
        if (req.Path() == "/slow")
            conn.Reply(200, "OK", "<meta http-equiv=refresh content=\"30;url=/never\"><p>wait</p>");
        else
            conn.Reply(200, "OK", "<p>other</p>");
    });
    auto b = MakeBrowser();
    // A 30-second refresh is pending after this load, so Busy stays true even after
    // document-complete.
    Load(*b, server.Url("/slow"));
    EXPECT_TRUE(b->Busy());
    // Navigating away during that delay replaces the pending refresh.
    Load(*b, server.Url("/other"));
    dispatcher.PumpFor(std::chrono::milliseconds(200));
    // Even after extra pumping, /never is never requested.
    for (const auto& r : server.Requests())
        EXPECT_NE(r.Path(), "/never");
    EXPECT_EQ(b->LocationURL(), server.Url("/other"));
}

TEST_F(BrowserTest, OnceTheProgramsEndHasBegunNoPageIsFetched)
{
    TTestHttpServer server([](const TTestRequest& req, TTestConnection& conn) {
        if (req.Path() == "/pass")
            conn.Reply(200, "OK", "<meta http-equiv=refresh content=\"1;url=/later\"><p>wait</p>");
        else
            conn.Reply(200, "OK", "<p>page</p>");
    });
    auto b = MakeBrowser();
    Load(*b, server.Url("/pass"));
    // The end begins while the refresh waits for its delay; then the program navigates once more.
    platform::BeginProgramEnd();
    events.clear();
    // Pumping for 1.5 seconds outlasts the 1-second refresh delay, so a refresh fetch would have
    // happened by now.
    dispatcher.PumpFor(std::chrono::milliseconds(1500));
    b->Navigate(server.Url("/page"));
    // After the end has begun, Navigate leaves Busy false and raises no event.
    const bool busy = b->Busy();
    dispatcher.PumpFor(std::chrono::milliseconds(200));
    // The end state is reset before the checks, because the ASSERT_EQ below returns from the test
    // on failure.
    platform::test_seam::ForgetProgramEnd();
    EXPECT_FALSE(busy);
    EXPECT_TRUE(events.empty());
    // Only the original /pass request reached the server.
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].Path(), "/pass");
}

// Made-up host names through the server as the session proxy; every case starts with a fresh browser.
TEST_F(BrowserTest, CookiesComeFromTheHeaderBlockAndNeverForABareTopLevelName)
{
    const struct {
        const char* page;
        std::string reply;
        const char* probe;
        const char* cookie; // sent to the probe
    } cases[] = {
        { "http://example.com./", "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; Domain=com.\r\nContent-Length: 2\r\n\r\nok",
            "http://other.com./", "" },
        { "http://example.com./", "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; Domain=com.\r\nContent-Length: 2\r\n\r\nok",
            "http://example.com./", "" },
        { "http://example.com./",
            "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; Domain=example.com.\r\nContent-Length: 2\r\n\r\nok",
            "http://www.example.com./", "a=1" },
        { "http://www.site.test/",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: Set-Cookie\r\nSet-Cookie: head=1\r\n\r\n"
            "2\r\nok\r\n0\r\nSet-Cookie: trailer=2\r\nSet-Cookie: head=3\r\n\r\n",
            "http://www.site.test/", "head=1" },
    };
    for (const auto& c : cases) {
        // The raw reply text is sent as written, so headers and trailers arrive exactly as the
        // case spells them.
        TTestHttpServer proxy([&](const TTestRequest& req, TTestConnection& conn) {
            if (req.target == c.page)
                conn.Send(c.reply);
            else
                conn.Reply(200, "OK", "<p>probe");
        });
        SetProxy("127.0.0.1:" + std::to_string(proxy.Port()));
        auto b = MakeBrowser();
        Load(*b, c.page);
        // Every reply carries the body ok, so the page must load the same way in each case.
        EXPECT_EQ(b->DocumentElementInnerHTML(), "<body><p>ok</p></body>") << c.reply;
        proxy.ClearRequests();
        Load(*b, c.probe);
        ASSERT_EQ(proxy.RequestCount(), 1u);
        EXPECT_EQ(proxy.Requests()[0].Header("Cookie"), c.cookie) << c.reply << " -> " << c.probe;
    }
}

TEST_F(BrowserTest, AMetaRefreshNeedsADelayFirst)
{
    // A refresh follows only when content starts with a number and then a separator or nothing
    // more. The address may stand bare after the separator, or follow url= in any case, quoted and
    // with spaces around it.
    const struct {
        const char* content;
        const char* target; // empty: the page stays
    } cases[] = {
        { "abc", "" },
        { "url=/x", "" },
        { "5abc", "" },
        { "0abc; url=/x", "" },
        { "", "" },
        { "0; url=/x", "/x" },
        { " 0 , URL = '/y?q=1' ", "/y?q=1" },
        { "0;/z", "/z" },
    };
    for (const auto& c : cases) {
        TTestHttpServer server([&](const TTestRequest& req, TTestConnection& conn) {
            if (req.Path() == "/page")
                conn.Reply(200, "OK", std::string("<meta http-equiv=refresh content=\"") + c.content + "\"><p>page");
            else
                conn.Reply(200, "OK", "<p>landed");
        });
        auto b = MakeBrowser();
        events.clear();
        b->Navigate(server.Url("/page"));
        ASSERT_TRUE(WaitDocuments(1));
        if (*c.target == '\0') {
            // A refresh would have started from the document-complete message, before it was done.
            EXPECT_FALSE(b->Busy()) << c.content;
            // Only the first document completed, and only one request was made.
            EXPECT_EQ(DocCount(), 1u) << c.content;
            EXPECT_EQ(server.RequestCount(), 1u) << c.content;
            continue;
        }
        // A second document-complete comes from the refresh target.
        ASSERT_TRUE(WaitDocuments(2)) << c.content;
        EXPECT_EQ(b->LocationURL(), server.Url(c.target)) << c.content;
    }
}

TEST_F(BrowserTest, PagesReachTheProgramAsWellFormedUtf8)
{
    // The UTF-8 encoding of U+FFFD, the replacement character.
    const std::string fffd = "\xEF\xBF\xBD";
    // Malformed sequences are replaced byte by byte: four bytes give four replacement characters
    // and five give five, even when the header declares UTF-8. The third body is kept exactly as
    // sent.
    const struct {
        std::string body;
        const char* contentType;
        std::string innerHtml;
    } cases[] = {
        { "<p>\xF4\x90\x80\x80</p>", "text/html; charset=UTF-8",
            "<body><p>" + fffd + fffd + fffd + fffd + "</p></body>" },
        { "<p>\xF8\x88\x80\x80\x80</p>", "text/html", "<body><p>" + fffd + fffd + fffd + fffd + fffd + "</p></body>" },
        { "<p>\xF4\x8F\xBF\xBF</p>", "text/html", "<body><p>\xF4\x8F\xBF\xBF</p></body>" },
    };
    for (const auto& c : cases) {
        TTestHttpServer server([&](const TTestRequest&, TTestConnection& conn) {
            conn.Reply(200, "OK", c.body, { std::string("Content-Type: ") + c.contentType });
        });
        auto b = MakeBrowser();
        Load(*b, server.Url("/"));
        EXPECT_EQ(b->DocumentElementInnerHTML(), c.innerHtml);
    }
}

TEST_F(BrowserTest, ALongAddressFindsTheStoredCookiesItMatches)
{
    // Stored by an earlier instance: only these groups are there to be read.
    auto stored = [](const char* name, const char* path, uint32_t flags) {
        TCacheCookie c;
        c.Name = name;
        c.Value = "1";
        c.Domain = "site.test";
        c.Path = path;
        c.Flags = flags;
        // The expiry lies an hour ahead and the creation time ten seconds back, so the cookies are
        // live when the test runs.
        c.ExpiresUnix = std::time(nullptr) + 3600;
        c.CreatedUnix = std::time(nullptr) - 10;
        return c;
    };
    // hidden carries this flag; it is sent to the server but left out of DocumentCookie.
    const uint32_t httpOnly = 0x2000;
    // Cookies for site.test are written in three path groups: /, /a/a and /b.
    ASSERT_TRUE(UrlCacheWriteCookies("site.test", "/", { stored("root", "/", 0), stored("hidden", "/", httpOnly) }));
    ASSERT_TRUE(UrlCacheWriteCookies("site.test", "/a/a", { stored("deep", "/a/a", 0) }));
    ASSERT_TRUE(UrlCacheWriteCookies("site.test", "/b", { stored("aside", "/b", 0) }));

    std::string host = "www.site.test";
    for (int i = 0; i < 20; ++i)
        host = "l" + std::to_string(i) + "." + host;
    std::string path;
    // A thousand repetitions give a path of 2000 characters.
    for (int i = 0; i < 1000; ++i)
        path += "/a";
    const std::string longUrl = "http://" + host + path;
    TTestHttpServer proxy([&](const TTestRequest& req, TTestConnection& conn) {
        // The short start address redirects to the long one, so the browser reaches it through a
        // Location header.
        if (req.target == "http://www.site.test/start")
            conn.Reply(302, "Found", "", { "Location: " + longUrl });
        else
            conn.Reply(200, "OK", "<p>far");
    });
    SetProxy("127.0.0.1:" + std::to_string(proxy.Port()));
    auto b = MakeBrowser();
    Load(*b, "http://www.site.test/start");
    ASSERT_EQ(proxy.RequestCount(), 2u);
    EXPECT_EQ(proxy.Requests()[1].target, longUrl);
    // /a/a is a prefix of the long path and / matches too, with the deeper group first; /b does
    // not match. hidden is sent even though it is HttpOnly.
    EXPECT_EQ(proxy.Requests()[1].Header("Cookie"), "deep=1; root=1; hidden=1");
    EXPECT_EQ(b->LocationURL(), longUrl);
    // The document cookie leaves out hidden.
    EXPECT_EQ(b->DocumentCookie(), "deep=1; root=1");
}
