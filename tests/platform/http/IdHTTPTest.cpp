#include "platform/http/IdHTTP.h"

#include "tests/common/EnvVar.h"
#include "tests/common/NginxServer.h"
#include "tests/common/TempDir.h"
#include "tests/common/TestGate.h"
#include "tests/common/TestHttpServer.h"
#include "tests/common/TinyProxy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

namespace {

using namespace std::chrono_literals;

TEST(IdHTTP, SendsTheRequestHeadersAndReadsTheResponse)
{
    TTestHttpServer server([](const TTestRequest&, TTestConnection& c) {
        c.Reply(200, "OK", "body bytes", { "X-Test: first", "x-test: second", "Content-Type: text/plain" });
    });
    TIdHTTP http;
    http.Request.UserAgent = "Vumble/1.32";
    http.Request.Connection = "close";
    http.Request.Pragma = "no-cache";
    http.Request.CacheControl = "no-cache";
    http.Request.AcceptEncoding = "gzip";
    http.Request.CustomHeaders.push_back("Cookie: a=b; c=d");
    http.Request.CustomHeaders.push_back("Cookie: ");
    SetHeaderValue(http.Request.CustomHeaders, "If-Modified-Since", "Sat, 29 Oct 1994 19:43:31 GMT");
    TMemoryStream body;
    http.Get(server.Url("/page?x=1"), body);

    EXPECT_EQ(body.Bytes(), "body bytes");
    EXPECT_EQ(http.ResponseCode(), 200);
    EXPECT_EQ(http.ResponseText(), "HTTP/1.1 200 OK");
    EXPECT_EQ(http.ResponseHeader("X-TEST"), "first");
    EXPECT_EQ(http.ResponseHeader("content-type"), "text/plain");
    EXPECT_EQ(http.ResponseHeader("Missing"), "");

    const auto reqs = server.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    const TTestRequest& r = reqs[0];
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, "/page?x=1");
    EXPECT_EQ(r.version, "HTTP/1.1");
    EXPECT_EQ(r.Header("User-Agent"), "Vumble/1.32");
    EXPECT_EQ(r.Header("Connection"), "close");
    EXPECT_EQ(r.Header("Pragma"), "no-cache");
    EXPECT_EQ(r.Header("Cache-Control"), "no-cache");
    EXPECT_EQ(r.Header("Accept-Encoding"), "gzip");
    EXPECT_EQ(r.Header("If-Modified-Since"), "Sat, 29 Oct 1994 19:43:31 GMT");
    EXPECT_EQ(r.Headers("Cookie"), (std::vector<std::string> { "a=b; c=d", "" }));
    EXPECT_FALSE(r.HasHeader("Range"));
    EXPECT_FALSE(r.HasHeader("Authorization"));
}

TEST(IdHTTP, EmptyValueRemovesACustomHeaderAndLineBreaksCannotAddOne)
{
    std::vector<std::string> lines = { "If-Modified-Since: x", "Cookie: a" };
    SetHeaderValue(lines, "if-modified-since", "");
    EXPECT_EQ(lines, (std::vector<std::string> { "Cookie: a" }));
    EXPECT_EQ(HeaderValue({ "Name :  spaced value  " }, "name"), "spaced value");

    TTestHttpServer server([](const TTestRequest&, TTestConnection& c) { c.Reply(200, "OK", ""); });
    TIdHTTP http;
    http.Request.CustomHeaders.push_back("Cookie: a=b\r\nX-Injected: yes");
    TMemoryStream body;
    http.Get(server.Url(), body);
    const auto r = server.Requests().at(0);
    EXPECT_FALSE(r.HasHeader("X-Injected"));
}

TEST(IdHTTP, RangeHeaderOfAGet)
{
    TTestHttpServer server([](const TTestRequest&, TTestConnection& c) { c.Reply(200, "OK", "x"); });
    struct TCase {
        uint64_t start, end;
        const char* expected; // nullptr: no Range line
    };
    for (const TCase& c : { TCase { 0, 0, nullptr }, TCase { 10, 0, "bytes=10-" }, TCase { 10, 20, "bytes=10-20" },
             TCase { 0, 99, "bytes=0-99" } }) {
        SCOPED_TRACE(std::to_string(c.start) + "-" + std::to_string(c.end));
        server.ClearRequests();
        TIdHTTP http;
        http.Request.ContentRangeStart = c.start;
        http.Request.ContentRangeEnd = c.end;
        TMemoryStream body;
        http.Get(server.Url(), body);
        const auto r = server.Requests().at(0);
        if (c.expected)
            EXPECT_EQ(r.Header("Range"), c.expected);
        else
            EXPECT_FALSE(r.HasHeader("Range"));
    }
}

TEST(IdHTTP, ErrorStatusesAndUnfollowedRedirectsRaiseWithoutTouchingTheBody)
{
    TTestHttpServer server([](const TTestRequest& r, TTestConnection& c) {
        const int code = std::stoi(r.Path().substr(1));
        c.Reply(code, "Status", "error page " + std::to_string(code), { "Location: /elsewhere" });
    });
    for (int code : { 404, 500, 403, 302, 301, 304 }) {
        SCOPED_TRACE(code);
        TIdHTTP http;
        TMemoryStream body;
        try {
            http.Get(server.Url("/" + std::to_string(code)), body);
            ADD_FAILURE() << "no exception";
        } catch (const EIdHTTPProtocolException& e) {
            EXPECT_EQ(e.ErrorCode, code);
            if (code != 304) {
                EXPECT_EQ(e.ErrorMessage, "error page " + std::to_string(code));
            }
        }
        EXPECT_EQ(http.ResponseCode(), code);
        EXPECT_EQ(http.ResponseText(), "HTTP/1.1 " + std::to_string(code) + " Status");
        EXPECT_EQ(body.Size(), 0);
    }
}

TEST(IdHTTP, RefusedConnectionLeavesResponseCodeMinusOne)
{
    TIdHTTP http;
    TMemoryStream body;
    EXPECT_THROW(http.Get("http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/", body), EIdSocketError);
    EXPECT_EQ(http.ResponseCode(), -1);
    EXPECT_EQ(http.ResponseText(), "");
}

TEST(IdHTTP, FollowsRedirectsOnlyWhenToldAndUpToTheMaximum)
{
    TTestHttpServer server([](const TTestRequest& r, TTestConnection& c) {
        if (r.Path() == "/a")
            c.Reply(301, "Moved", "", { "Location: /b" });
        else if (r.Path() == "/b")
            c.Reply(302, "Found", "redirect body", { "Location: /c?q=1" });
        else if (r.Path() == "/loop")
            c.Reply(302, "Found", "", { "Location: /loop" });
        else if (r.Path() == "/file")
            c.Reply(302, "Found", "", { "Location: file:///etc/passwd" });
        else
            c.Reply(200, "OK", "final " + r.Path());
    });
    {
        TIdHTTP http;
        http.HandleRedirects = true;
        TMemoryStream body;
        http.Get(server.Url("/a"), body);
        EXPECT_EQ(body.Bytes(), "final /c?q=1");
        EXPECT_EQ(http.ResponseCode(), 200);
        EXPECT_EQ(http.RedirectCount(), 3);
        EXPECT_EQ(http.URL(), server.Url("/c?q=1"));
    }
    struct TCase {
        int maximum;
        size_t requests;
    };
    for (const TCase& c : { TCase { 0, 1 }, TCase { 2, 3 }, TCase { 5, 6 } }) {
        SCOPED_TRACE(c.maximum);
        server.ClearRequests();
        TIdHTTP http;
        http.HandleRedirects = true;
        http.RedirectMaximum = c.maximum;
        TMemoryStream body;
        EXPECT_THROW(http.Get(server.Url("/loop"), body), EIdHTTPProtocolException);
        EXPECT_EQ(server.RequestCount(), c.requests);
        EXPECT_EQ(http.ResponseCode(), 302);
    }
    {
        server.ClearRequests();
        TIdHTTP http;
        http.HandleRedirects = true;
        TMemoryStream body;
        EXPECT_THROW(http.Get(server.Url("/file"), body), EIdHTTPProtocolException);
        EXPECT_EQ(body.Size(), 0);
        EXPECT_EQ(server.RequestCount(), 1u);
    }
}

TEST(IdHTTP, CredentialsOfTheAddressGoOnlyToItsOwnHost)
{
    TTestHttpServer other([](const TTestRequest&, TTestConnection& c) { c.Reply(200, "OK", "other"); });
    const std::string otherUrl = other.Url("/landing");
    TTestHttpServer server([&](const TTestRequest& r, TTestConnection& c) {
        if (r.Path() == "/same")
            c.Reply(302, "Found", "", { "Location: /after" });
        else if (r.Path() == "/away")
            c.Reply(302, "Found", "", { "Location: " + otherUrl });
        else
            c.Reply(200, "OK", "ok");
    });
    const std::string base = "http://user:pa%20ss@127.0.0.1:" + std::to_string(server.Port());
    const std::string expected = "Basic dXNlcjpwYSBzcw=="; // user:pa ss
    {
        TIdHTTP http;
        http.HandleRedirects = true;
        TMemoryStream body;
        http.Get(base + "/same", body);
        const auto reqs = server.Requests();
        ASSERT_EQ(reqs.size(), 2u);
        EXPECT_EQ(reqs[0].Header("Authorization"), expected);
        EXPECT_EQ(reqs[1].Header("Authorization"), expected);
        EXPECT_TRUE(http.Request.BasicAuthentication);
        EXPECT_EQ(http.Request.Username, "user");
    }
    {
        TIdHTTP http;
        http.HandleRedirects = true;
        TMemoryStream body;
        http.Get(base + "/away", body);
        EXPECT_EQ(body.Bytes(), "other");
        ASSERT_EQ(other.RequestCount(), 1u);
        EXPECT_FALSE(other.Requests()[0].HasHeader("Authorization"));
    }
}

TEST(IdHTTP, InterimContinueIsReadPastAndHeadReadsOnlyHeaders)
{
    TTestHttpServer server([](const TTestRequest& r, TTestConnection& c) {
        if (r.method == "HEAD") {
            c.Send("HTTP/1.1 200 OK\r\nContent-Length: 1234\r\nX-Kind: head\r\n\r\n");
            return;
        }
        c.Send("HTTP/1.1 100 Continue\r\nX-Interim: 1\r\n\r\n");
        c.Reply(200, "OK", "after continue", { "X-Final: 1" });
    });
    TIdHTTP http;
    TMemoryStream body;
    http.Get(server.Url(), body);
    EXPECT_EQ(http.ResponseCode(), 200);
    EXPECT_EQ(body.Bytes(), "after continue");
    EXPECT_EQ(http.ResponseHeader("X-Final"), "1");
    EXPECT_EQ(http.ResponseHeader("X-Interim"), "");

    http.Head(server.Url());
    EXPECT_EQ(http.ResponseCode(), 200);
    EXPECT_EQ(http.ResponseHeader("Content-Length"), "1234");
    EXPECT_EQ(server.Requests().back().method, "HEAD");
}

TEST(IdHTTP, ReadTimeoutEndsASilentTransfer)
{
    TGate release;
    TTestHttpServer server([&](const TTestRequest& r, TTestConnection& c) {
        if (r.Path() == "/headers-late") {
            release.Wait();
        } else {
            c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhalf");
            release.Wait();
        }
        c.Close();
    });
    for (const char* path : { "/headers-late", "/body-stalls" }) {
        SCOPED_TRACE(path);
        TIdHTTP http;
        http.ReadTimeout = 200;
        TMemoryStream body;
        EXPECT_THROW(http.Get(server.Url(path), body), EIdReadTimeout);
    }
    release.Open();
}

TEST(IdHTTP, DisconnectFromAnotherThreadStopsTheTransferAtOnce)
{
    TGate release;
    std::promise<void> headersWanted, bodyStarted;
    TTestHttpServer server([&](const TTestRequest& r, TTestConnection& c) {
        if (r.Path() == "/headers") {
            headersWanted.set_value();
        } else {
            c.Send("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\nsome of the body");
            bodyStarted.set_value();
        }
        release.Wait(30s);
        c.Close();
    });
    struct TCase {
        const char* path;
        std::promise<void>* reached;
    };
    for (const TCase& c : { TCase { "/headers", &headersWanted }, TCase { "/body", &bodyStarted } }) {
        SCOPED_TRACE(c.path);
        TIdHTTP http;
        TMemoryStream body;
        auto result = std::async(std::launch::async, [&] {
            try {
                http.Get(server.Url(c.path), body);
            } catch (const EIdAborted&) {
                return true;
            }
            return false;
        });
        c.reached->get_future().wait();
        http.Disconnect();
        ASSERT_EQ(result.wait_for(5s), std::future_status::ready) << "transfer did not stop";
        EXPECT_TRUE(result.get());
    }
    release.Open();

    // Disconnect while idle leaves the client usable.
    TTestHttpServer plain([](const TTestRequest&, TTestConnection& c) { c.Reply(200, "OK", "fine"); });
    TIdHTTP http;
    http.Disconnect();
    TMemoryStream body;
    http.Get(plain.Url(), body);
    EXPECT_EQ(body.Bytes(), "fine");
}

TEST(IdHTTP, ShortWriteIntoTheBodyStreamStopsTheTransfer)
{
    class TFullStream : public TMemoryStream {
    public:
        int32_t Write(const void* Buffer, int32_t Count) override
        {
            TMemoryStream::Write(Buffer, Count);
            return 0;
        }
    };
    TTestHttpServer server(
        [](const TTestRequest&, TTestConnection& c) { c.Reply(200, "OK", std::string(100000, 'x')); });
    TIdHTTP http;
    TFullStream body;
    EXPECT_THROW(http.Get(server.Url(), body), EIdAborted);
    EXPECT_LT(body.Size(), 100000);
}

TEST(IdHTTP, ServerClosingBeforeTheWholeBodyIsAFailure)
{
    TTestHttpServer server([](const TTestRequest&, TTestConnection& c) {
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\nonly this");
        c.Close();
    });
    TIdHTTP http;
    TMemoryStream body;
    EXPECT_THROW(http.Get(server.Url(), body), EIdSocketError);
    EXPECT_EQ(http.ResponseCode(), 200);
}

TEST(IdHTTP, UsesTheConfiguredProxyAndNeverTheEnvironmentOne)
{
    if (!TTinyProxy::Available())
        GTEST_SKIP() << "tinyproxy not installed";
    TTinyProxy proxy;
    TTestHttpServer server([](const TTestRequest&, TTestConnection& c) { c.Reply(200, "OK", "via?"); });
    // A proxy in the environment that nothing listens on: using it would fail.
    const std::string dead = "http://127.0.0.1:" + std::to_string(FreeLoopbackPort());
    TEnvVar httpProxy("http_proxy", dead.c_str());
    TEnvVar allProxy("ALL_PROXY", dead.c_str());
    TEnvVar noProxy("no_proxy", nullptr);
    {
        TIdHTTP http;
        http.ProxyServer = "127.0.0.1";
        http.ProxyPort = proxy.Port();
        TMemoryStream body;
        http.Get(server.Url("/through"), body);
        EXPECT_EQ(body.Bytes(), "via?");
        ASSERT_EQ(server.RequestCount(), 1u);
        EXPECT_NE(server.Requests()[0].Header("Via").find(TTinyProxy::ViaName), std::string::npos);
    }
    {
        TIdHTTP http;
        TMemoryStream body;
        http.Get(server.Url("/direct"), body);
        EXPECT_EQ(body.Bytes(), "via?");
        EXPECT_FALSE(server.Requests().back().HasHeader("Via"));
    }
}

TEST(IdHTTP, TlsIsVerifiedAgainstTheNamedBundle)
{
    TTempDir dir;
    const TTestCertificates certs = MakeTestCertificates(dir.Path().string(), { "video.test" });
    TTestHttpServer server([](const TTestRequest& r, TTestConnection& c) { c.Reply(200, "OK", "secret " + r.Host()); });
    server.InterceptTls(certs);
    auto fetch = [&] {
        TIdHTTP http;
        http.ProxyServer = "127.0.0.1";
        http.ProxyPort = server.Port();
        TMemoryStream body;
        http.Get("https://video.test/watch", body);
        return body.Bytes();
    };
    {
        SCOPED_TRACE("CURL_CA_BUNDLE");
        TEnvVar bundle("CURL_CA_BUNDLE", certs.caFile.c_str());
        EXPECT_EQ(fetch(), "secret video.test");
    }
    {
        // The system store does not know the test authority.
        TEnvVar bundle("CURL_CA_BUNDLE", nullptr);
        TEnvVar certFile("SSL_CERT_FILE", nullptr);
        EXPECT_THROW(fetch(), EIdSocketError);
    }
    {
        SCOPED_TRACE("SSL_CERT_FILE");
        TEnvVar bundle("CURL_CA_BUNDLE", nullptr);
        TEnvVar certFile("SSL_CERT_FILE", certs.caFile.c_str());
        EXPECT_EQ(fetch(), "secret video.test");
    }
}

TEST(IdHTTP, AgainstNginx)
{
    if (!TNginxServer::Available())
        GTEST_SKIP() << "nginx not installed";
    TTempDir root;
    std::filesystem::create_directories(root.Path() / "files");
    std::filesystem::create_directories(root.Path() / "gzip");
    std::filesystem::create_directories(root.Path() / "basic");
    std::string data;
    for (int i = 0; i < 20000; ++i)
        data += "row " + std::to_string(i) + "\n";
    WriteWholeFile(root.File("files/data.txt"), data);
    WriteWholeFile(root.File("gzip/page.html"), data);
    WriteWholeFile(root.File("basic/index.html"), "members");
    TNginxServer nginx(root.Path().string());

    struct TCase {
        const char* what;
        std::string url;
        uint64_t rangeStart, rangeEnd;
        std::string acceptEncoding;
        int code;
        std::string body; // compared when the reply is not encoded
        std::string encoding;
    };
    const std::string userUrl = "http://user:pass@127.0.0.1:" + std::to_string(nginx.Port()) + "/basic/index.html";
    const std::vector<TCase> cases = {
        { "whole file", nginx.Url("/files/data.txt"), 0, 0, "", 200, data, "" },
        { "range", nginx.Url("/files/data.txt"), 6, 15, "", 206, data.substr(6, 10), "" },
        { "open range", nginx.Url("/files/data.txt"), data.size() - 4, 0, "", 206, data.substr(data.size() - 4), "" },
        { "gzip", nginx.Url("/gzip/page.html"), 0, 0, "gzip", 200, "", "gzip" },
        { "redirect followed", nginx.Url("/redirect/?to=data.txt"), 0, 0, "", 200, data, "" },
        { "basic credentials", userUrl, 0, 0, "", 200, "members", "" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TIdHTTP http;
        http.HandleRedirects = true;
        http.Request.ContentRangeStart = c.rangeStart;
        http.Request.ContentRangeEnd = c.rangeEnd;
        http.Request.AcceptEncoding = c.acceptEncoding;
        TMemoryStream body;
        http.Get(c.url, body);
        EXPECT_EQ(http.ResponseCode(), c.code);
        EXPECT_EQ(http.ResponseHeader("Content-Encoding"), c.encoding);
        if (c.encoding.empty())
            EXPECT_EQ(body.Bytes(), c.body);
        else
            EXPECT_EQ(body.Bytes().substr(0, 2), "\x1f\x8b");
    }
    TIdHTTP http;
    TMemoryStream body;
    try {
        http.Get(nginx.Url("/basic/index.html"), body);
        ADD_FAILURE() << "no exception";
    } catch (const EIdHTTPProtocolException& e) {
        EXPECT_EQ(e.ErrorCode, 401);
    }
}

} // namespace
