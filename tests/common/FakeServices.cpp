/*
 * Plays both video services and the sign-in service as one proxy server: every request, plain or
 * from a tunnel it ends itself, comes to Handle, which first looks up registered media by scheme,
 * host and path, then routes by host and path to watch pages, login endpoints and the
 * media-information endpoint, and answers 404 otherwise. Tests fill the video, media and account
 * tables, guarded by m_lock, before or while the program runs; each handler copies its entry under
 * the lock and answers without holding it. m_closing, set by the destructor before the server
 * goes, ends every wait a handler is in.
 */
#include "tests/common/FakeServices.h"

#include <algorithm>
#include <cstdio>

// The text stops after "</h" because NicoGetFlv appends "1>" when it builds the notice, giving a
// complete level-1 heading.
const std::string TFakeServices::RestrictionHeading = "<h1>短時間での連続アクセスはご遠慮ください</h";

namespace {

// Fixed values, so a test can check the exact session a login hands out and find it again in later
// Cookie lines.
const char* const NicoSession = "user_session_4649_0123456789abcdef";
const char* const YouTubeLoginInfo = "LOGIN_INFO=fake4649";

std::string hostOnly(const std::string& hostPort)
{
    const size_t colon = hostPort.rfind(':');
    return colon == std::string::npos ? hostPort : hostPort.substr(0, colon);
}

// Returns the still encoded value of the first pair named key, or empty when there is no '?', no
// such pair, or a bare name without '='. The login handlers reuse it on a POST body by putting "?"
// in front of it.
std::string query(const std::string& path, const std::string& key)
{
    const size_t q = path.find('?');
    if (q == std::string::npos)
        return {};
    std::string rest = path.substr(q + 1);
    size_t pos = 0;
    // pos may equal rest.size(), so an empty last pair after a trailing '&' is checked too; amp +
    // 1 then passes the end and stops the loop.
    while (pos <= rest.size()) {
        size_t amp = rest.find('&', pos);
        if (amp == std::string::npos)
            amp = rest.size();
        const std::string pair = rest.substr(pos, amp - pos);
        const size_t eq = pair.find('=');
        // Without '=', substr(0, npos) is the whole pair, so a lone name still matches the key.
        if (pair.substr(0, eq) == key)
            return eq == std::string::npos ? std::string() : pair.substr(eq + 1);
        pos = amp + 1;
    }
    return {};
}

// '+' becomes a space and %XX its byte, e.g. "a%2Fb+c" gives "a/b c"; a '%' without two hex digits
// after it is kept as it is.
std::string urlDecode(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out.push_back(' ');
        } else if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1]))
                   && std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// A substring search over every Cookie line, so "LSID=" matches any LSID value.
bool cookieHas(const TTestRequest& req, const std::string& pair)
{
    for (const auto& c : req.Headers("Cookie"))
        if (c.find(pair) != std::string::npos)
            return true;
    return false;
}

std::string pathOnly(const std::string& path)
{
    const size_t q = path.find('?');
    return q == std::string::npos ? path : path.substr(0, q);
}

void page(TTestConnection& conn, const std::string& html, const std::vector<std::string>& headers = {})
{
    std::vector<std::string> h = headers;
    h.push_back("Content-Type: text/html; charset=utf-8");
    conn.Reply(200, "OK", html, h);
}

// Reason phrase "See Other" for 303 and "Found" for every other code; the body is empty.
void redirect(TTestConnection& conn, int code, const std::string& location, std::vector<std::string> headers = {})
{
    headers.push_back("Location: " + location);
    conn.Reply(code, code == 303 ? "See Other" : "Found", "", headers);
}

} // namespace

// Letters and digits stay, every other byte becomes %XX in upper-case hex, e.g. "a b/" gives
// "a%20b%2F"; UTF-8 text is encoded byte by byte.
std::string FakeUrlEncode(const std::string& s)
{
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

// One certificate per intercepted host, all from the test authority kept in m_dir. m_server is
// declared last, so it is built after the tables and the lock it reaches through this, and
// destroyed before them.
TFakeServices::TFakeServices()
{
    m_certs = MakeTestCertificates(m_dir.Path().string(),
                                   {"secure.nicovideo.jp", "www.google.com", "www.youtube.com", "www.nicovideo.jp"});
    m_server = std::make_unique<TTestHttpServer>(
        [this](const TTestRequest& req, TTestConnection& conn) { Handle(req, conn); });
    m_server->InterceptTls(m_certs);
}

TFakeServices::~TFakeServices()
{
    // Set before the server is destroyed, so handlers waiting in HoldBack, in the unanswered login
    // or in Media's wait return instead of waiting on.
    m_closing = true;
    m_server.reset();
}

void TFakeServices::AddYouTube(const TFakeYouTubeVideo& video)
{
    std::lock_guard<std::mutex> g(m_lock);
    // A video with the same id replaces the earlier one.
    m_youtube[video.id] = video;
}

void TFakeServices::AddNicoVideo(const TFakeNicoVideo& video)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_nico[video.id] = video;
}

void TFakeServices::AddMedia(const std::string& url, const TFakeMedia& media)
{
    std::lock_guard<std::mutex> g(m_lock);
    // Handle copies this pointer under the lock and streams without it, so replacing the entry
    // during a download leaves the running transfer its own media.
    m_media[url] = std::make_shared<const TFakeMedia>(media);
}

void TFakeServices::SetNicoVideoAccount(const std::string& mail, const std::string& password)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_nicoMail = mail;
    m_nicoPassword = password;
}

void TFakeServices::SetYouTubeAccount(const std::string& email, const std::string& password)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_ytEmail = email;
    m_ytPassword = password;
}

std::string TFakeServices::NicoVideoSession() const { return std::string("user_session=") + NicoSession; }

std::vector<TTestRequest> TFakeServices::RequestsTo(const std::string& prefix) const
{
    std::vector<TTestRequest> out;
    for (const auto& r : m_server->Requests())
        if (r.target.rfind(prefix, 0) == 0)
            out.push_back(r);
    return out;
}

void TFakeServices::Handle(const TTestRequest& req, TTestConnection& conn)
{
    const std::string host = hostOnly(req.Host());
    const std::string path = req.Path();
    const std::string scheme = req.target.rfind("https://", 0) == 0 ? "https://" : "http://";
    const std::string absolute = scheme + host + path;

    std::shared_ptr<const TFakeMedia> media;
    {
        std::lock_guard<std::mutex> g(m_lock);
        // Media is looked up before the host routes, so a media address on a service host wins
        // over its pages; the path carries its query, which must match exactly.
        auto it = m_media.find(absolute);
        if (it != m_media.end())
            media = it->second;
    }
    if (media)
        return Media(req, conn, *media);

    if (host == "www.youtube.com") {
        if (pathOnly(path) == "/watch")
            return YouTubeWatch(req, conn, query(path, "v"));
        // Sign-in sets the LOGIN_INFO cookie that signInRequired videos look for, then redirects
        // to the home page.
        if (pathOnly(path) == "/signin")
            return redirect(conn, 302, "http://www.youtube.com/",
                            {"Set-Cookie: " + std::string(YouTubeLoginInfo)
                             + "; Domain=.youtube.com; Path=/; Expires=Wed, 01 Jan 2031 00:00:00 GMT"});
        return page(conn, "<html><head><title>YouTube</title></head><body>home</body></html>");
    }
    // The form body is parsed as a query string; sign-in succeeds only with a configured,
    // non-empty email and a matching password.
    if (host == "www.google.com" && pathOnly(path) == "/accounts/ServiceLoginAuth" && req.method == "POST") {
        std::string email, passwd, cont;
        std::string body = req.body;
        email = urlDecode(query("?" + body, "Email"));
        passwd = urlDecode(query("?" + body, "Passwd"));
        cont = urlDecode(query("?" + body, "continue"));
        bool ok;
        {
            std::lock_guard<std::mutex> g(m_lock);
            ok = !m_ytEmail.empty() && email == m_ytEmail && passwd == m_ytPassword;
        }
        // The short form has no address to continue to: the service shows its form with a form token.
        if (ok && !cont.empty())
            return redirect(conn, 302, cont, {"Set-Cookie: LSID=lsid4649; Path=/accounts; Secure"});
        // A failed sign-in, or one without a continue address, gets the form again with a GALX
        // cookie.
        return page(conn, "<html><body><form>sign in</form></body></html>",
                    {"Set-Cookie: GALX=galx4649; Path=/accounts; Secure"});
    }
    if (host == "www.google.com" && pathOnly(path) == "/accounts/ServiceLogin") {
        const std::string cont = urlDecode(query(path, "continue"));
        // With an LSID cookie and a continue address, the page passes on by a zero-second meta
        // refresh, not by an HTTP redirect.
        if (cookieHas(req, "LSID=") && !cont.empty())
            return page(conn, "<html><head><meta http-equiv=\"refresh\" content=\"0; url=" + cont
                                  + "\"></head><body>passing</body></html>");
        return page(conn, "<html><body><form>sign in</form></body></html>",
                    {"Set-Cookie: GALX=galx4649; Path=/accounts; Secure"});
    }
    // substr(7) drops "/watch/", so the rest of the path, query included, is the id looked up.
    if (host == "www.nicovideo.jp" && path.rfind("/watch/", 0) == 0)
        return NicoWatch(req, conn, path.substr(7));
    if (host == "www.nicovideo.jp")
        return page(conn, "<html><head><title>niconico</title></head><body>home</body></html>");
    if (host == "secure.nicovideo.jp" && pathOnly(path) == "/secure/login" && req.method == "POST") {
        if (m_nicoLoginUnanswered) {
            // The connection stays open with nothing written until the test clears the flag or the
            // fake closes.
            while (m_nicoLoginUnanswered && !m_closing)
                conn.SleepMs(20);
            // No answer at all: the client has gone, and a write to its closed TLS connection raises SIGPIPE.
            return;
        }
        const std::string mail = urlDecode(query("?" + req.body, "mail"));
        const std::string password = urlDecode(query("?" + req.body, "password"));
        bool ok;
        {
            std::lock_guard<std::mutex> g(m_lock);
            ok = !m_nicoMail.empty() && mail == m_nicoMail && password == m_nicoPassword;
        }
        if (ok)
            return redirect(conn, 302, "http://www.nicovideo.jp/",
                            {"Set-Cookie: user_session=" + std::string(NicoSession)
                             + "; Domain=.nicovideo.jp; Path=/; Expires=Wed, 01 Jan 2031 00:00:00 GMT"});
        // Wrong or unset credentials redirect to the login form with message=cant_login and set no
        // cookie.
        return redirect(conn, 302, "https://secure.nicovideo.jp/secure/login_form?message=cant_login");
    }
    if (host == "secure.nicovideo.jp")
        return page(conn, "<html><body><form>login</form></body></html>");
    // substr(12) drops "/api/getflv/" and pathOnly the query, e.g. "/api/getflv/sm9?as3=1" gives
    // "sm9".
    if (host == "flapi.nicovideo.jp" && path.rfind("/api/getflv/", 0) == 0)
        return NicoGetFlv(req, conn, pathOnly(path.substr(12)));
    (void)conn.Reply(404, "Not Found", "no such page");
}

void TFakeServices::HoldBack(TTestConnection& conn, int ms) const
{
    // Waits in 20 ms steps, so a delay rounds up to a multiple of 20 and ends early once m_closing
    // is set; 0 or less does not wait.
    for (int waited = 0; waited < ms && !m_closing; waited += 20)
        conn.SleepMs(20);
}

void TFakeServices::YouTubeWatch(const TTestRequest& req, TTestConnection& conn, const std::string& id)
{
    TFakeYouTubeVideo v;
    {
        std::lock_guard<std::mutex> g(m_lock);
        auto it = m_youtube.find(id);
        if (it == m_youtube.end())
            return (void)conn.Reply(404, "Not Found", "no such video");
        v = it->second;
    }
    HoldBack(conn, v.delayMs);
    // The delay comes before every answer, redirects and error statuses included; the age-check
    // redirect keeps the watch address, with '?' and '=' encoded, in next_url.
    if (v.signInRequired && !cookieHas(req, YouTubeLoginInfo))
        return redirect(conn, 303, "http://www.youtube.com/verify_age?next_url=/watch%3Fv%3D" + id);
    if (v.status != 200)
        return (void)conn.Reply(v.status, v.status == 404 ? "Not Found" : "Error", "error page");
    std::string html = "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n";
    // Filler script lines come before the title and the map, moving them deeper into the page.
    for (int i = 0; i < v.fillerLines; ++i)
        html += "<script>var filler" + std::to_string(i) + " = 'abcdefghijklmnopqrstuvwxyz';</script>\r\n";
    if (!v.withoutTitleAndMap) {
        html += "<meta name=\"title\" content=\"" + v.title + "\">\r\n";
        html += "<title>YouTube - " + v.title + "</title>\r\n</head>\r\n<body>\r\n";
        std::string map;
        for (const auto& [code, url] : v.formats)
            map += (map.empty() ? "" : ",") + std::to_string(code) + "|" + url;
        html += "<embed src=\"/player.swf\" flashvars=\"video_id=" + v.id + "&amp;fmt_url_map=" + FakeUrlEncode(map)
                + "&amp;t=vjVQa1PpcFM\">\r\n";
    } else {
        html += "</head>\r\n<body>\r\n";
    }
    html += "</body>\r\n</html>\r\n";
    // Every page the service shows carries its visitor cookie; the redirect to sign in does not.
    std::vector<std::string> headers
        = {"Content-Type: text/html; charset=utf-8", "Set-Cookie: VISITOR_INFO1_LIVE=visitor4649; Domain=.youtube.com; Path=/"};
    // The body is compressed only when the video asks for it and the request's Accept-Encoding
    // names gzip.
    if (v.gzip && req.Header("Accept-Encoding").find("gzip") != std::string::npos) {
        html = GzipBytes(html);
        headers.push_back("Content-Encoding: gzip");
    }
    conn.Reply(200, "OK", html, headers);
}

void TFakeServices::NicoWatch(const TTestRequest& req, TTestConnection& conn, const std::string& id)
{
    TFakeNicoVideo v;
    {
        std::lock_guard<std::mutex> g(m_lock);
        auto it = m_nico.find(id);
        if (it == m_nico.end())
            return (void)conn.Reply(404, "Not Found", "<html><body>no such video</body></html>");
        v = it->second;
    }
    HoldBack(conn, v.delayMs);
    // The history cookie belongs to the watch pages' host alone: the login pages do not see it.
    const std::string history = "Set-Cookie: nicohistory=" + id + "%3A1; Path=/";
    // Even the empty page carries the history cookie.
    if (v.emptyPage)
        return (void)conn.Reply(200, "OK", "", {"Content-Type: text/html; charset=utf-8", history});
    std::string html = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">";
    if (!v.withoutTitle)
        html += "<title>" + v.title + "</title>";
    html += "</head><body><script type=\"text/javascript\">\nvar Video = {};\n";
    if (!v.movieType.empty())
        html += "so.addVariable(\"movie_type\", \"" + v.movieType + "\");\n";
    html += "</script><p>" + id + "</p></body></html>";
    page(conn, html, {history});
}

// Checks run in this order: unknown id, status, restriction, session cookie, custom reply; so a
// restricted video shows the notice even without a login, and an unknown id gets error=invalid_v1
// with status 200.
void TFakeServices::NicoGetFlv(const TTestRequest& req, TTestConnection& conn, const std::string& id)
{
    TFakeNicoVideo v;
    {
        std::lock_guard<std::mutex> g(m_lock);
        auto it = m_nico.find(id);
        if (it == m_nico.end())
            return (void)conn.Reply(200, "OK", "error=invalid_v1");
        v = it->second;
    }
    if (v.infoStatus == 302)
        return redirect(conn, 302, "http://www.nicovideo.jp/");
    if (v.infoStatus != 200)
        return (void)conn.Reply(v.infoStatus, "Error", "error");
    if (v.restricted)
        return (void)conn.Reply(200, "OK",
                          "<html>\n<body>\n" + RestrictionHeading + "1>\n<p>wait</p>\n</body>\n</html>\n",
                          {"Content-Type: text/html; charset=utf-8"});
    // Without the session cookie the login handed out, the reply says closed=1 and carries no
    // media address.
    if (!cookieHas(req, NicoSession))
        return (void)conn.Reply(200, "OK", "closed=1&done=true");
    if (!v.infoReply.empty())
        return (void)conn.Reply(200, "OK", v.infoReply);
    conn.Reply(200, "OK",
               "thread_id=1173108780&l=319&url=" + FakeUrlEncode(v.mediaURL)
                   + "&link=http%3A%2F%2Fwww.smilevideo.jp%2Fview%2F4649&ms=http%3A%2F%2Fmsg.nicovideo.jp%2F10%2Fapi%2F"
                     "&user_id=4649&is_premium=0&nickname=tester&time=1260000000&done=true");
}

void TFakeServices::Media(const TTestRequest& req, TTestConnection& conn, const TFakeMedia& media)
{
    // Each requirement that is set must hold, or the answer is 403 and no media is sent; the
    // Referer must match exactly.
    if ((!media.requiredCookie.empty() && !cookieHas(req, media.requiredCookie))
        || (!media.requiredReferer.empty() && req.Header("Referer") != media.requiredReferer))
        return (void)conn.Reply(403, "Forbidden", "forbidden");
    // The head announces the full length even when cutAt is smaller, so a cut transfer ends short
    // of its Content-Length.
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: "
                       + std::to_string(media.bytes.size()) + "\r\n\r\n";
    // A failed send means the client has gone, and the handler stops writing.
    if (!conn.Send(head))
        return;
    HoldBack(conn, media.headDelayMs);
    // Polls every 50 ms, up to 1200 times, which is the one-minute limit.
    for (int waited = 0; !media.holdUntilRequested.empty() && RequestsTo(media.holdUntilRequested).empty()
         && !m_closing && waited < 60000;
         waited += 50)
        conn.SleepMs(50);
    // cutAt defaults to npos, so min keeps the full length unless a cut is set.
    const size_t end = std::min(media.cutAt, media.bytes.size());
    const size_t piece = 64 * 1024;
    for (size_t off = 0; off < end; off += piece) {
        // Only the last piece waits: e.g. 150 KiB in 64 KiB pieces gives offsets 0, 64 and 128
        // KiB, and only at 128 KiB is off + piece at least end.
        if (media.endGate && off + piece >= end)
            media.endGate->Wait();
        if (!conn.Send(std::string_view(media.bytes).substr(off, std::min(piece, end - off))))
            return;
        if (media.chunkDelayMs)
            conn.SleepMs(media.chunkDelayMs);
    }
    // After a cut, closing the connection ends the body before the announced length.
    if (end < media.bytes.size())
        conn.Close();
}
