/*
 * An HTTP client that drives one libcurl easy handle through a multi handle, so the wait loop can
 * check an abort flag and a read time-out between polls. Run records credentials and marks the
 * request as running; DoRequest then repeats BeginPass, Exchange and Evaluate, one pass per
 * redirect followed. Each Exchange configures the easy handle again, pumps the multi handle until
 * done, and turns what the callbacks recorded into an exception. The static callbacks get the
 * TImpl as user data, fill Response and the body, and store any exception they hit, because it
 * cannot pass through libcurl. Disconnect shares only the mutex-guarded flags with the thread that
 * runs the request.
 */
#include "platform/http/IdHTTP.h"

#include "platform/http/CurlSetup.h"
#include "platform/text/Ascii.h"
#include "platform/text/CodePage.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <mutex>

using namespace platform::literals;

namespace {

using Clock = std::chrono::steady_clock;

// Cap on the body kept from a reply that does not go into Dest; bytes past it are still reported
// as taken, so the transfer runs to its end.
constexpr size_t MaxErrorBody = 64 * 1024;

// Strips blanks and tabs at the front but also CR and LF at the back, so a raw header line loses
// its line ending: "  text/html\r\n" gives "text/html".
std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// The trimmed text before the first colon; a line without a colon yields an empty view.
std::string_view nameOf(std::string_view line)
{
    const size_t colon = line.find(':');
    return colon == std::string_view::npos ? std::string_view() : trim(line.substr(0, colon));
}

// The parts of an address the client needs; `ok` false when libcurl cannot parse it.
struct TUrlParts {
    bool ok = false;
    std::string withoutUser; // the address without user name and password
    std::string origin; // scheme://host:port
    std::string user;
    std::string password;
};

// Empty when the part is absent or cannot be read; the libcurl-allocated text is copied and
// released with curl_free.
std::string urlPart(CURLU* u, CURLUPart part, unsigned flags)
{
    char* s = nullptr;
    if (curl_url_get(u, part, &s, flags) != CURLUE_OK || !s)
        return {};
    std::string out(s);
    curl_free(s);
    return out;
}

TUrlParts splitUrl(const std::string& url)
{
    TUrlParts p;
    CURLU* u = curl_url();
    if (!u)
        return p;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        p.ok = true;
        p.user = urlPart(u, CURLUPART_USER, CURLU_URLDECODE);
        p.password = urlPart(u, CURLUPART_PASSWORD, CURLU_URLDECODE);
        p.origin = urlPart(u, CURLUPART_SCHEME, 0) + "://" + urlPart(u, CURLUPART_HOST, 0) + ":"
            + urlPart(u, CURLUPART_PORT, CURLU_DEFAULT_PORT);
        // Removing user and password before the URL is read back keeps the credentials out of the
        // address handed to libcurl.
        curl_url_set(u, CURLUPART_USER, nullptr, 0);
        curl_url_set(u, CURLUPART_PASSWORD, nullptr, 0);
        p.withoutUser = urlPart(u, CURLUPART_URL, 0);
    }
    curl_url_cleanup(u);
    return p;
}

// Maps a libcurl code to the exception class callers catch: lookup, connection, TLS and
// broken-transfer codes become EIdSocketError, a time-out EIdReadTimeout, a bad address plain
// EIdException; non-empty libcurl error text is appended in parentheses.
[[noreturn]] void raiseTransferError(CURLcode code, const char* detail)
{
    const std::string more = detail && *detail ? std::string(" (") + detail + ")" : std::string();
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        throw EIdSocketError("호스트를 찾을 수 없습니다."_cp + more);
    case CURLE_COULDNT_CONNECT:
        throw EIdSocketError("연결할 수 없습니다. 연결이 거부되었습니다."_cp + more);
    case CURLE_OPERATION_TIMEDOUT:
        throw EIdReadTimeout("연결 시간이 초과되었습니다."_cp + more);
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        throw EIdException("잘못된 주소입니다."_cp + more);
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
        throw EIdSocketError("보안 연결을 맺을 수 없습니다."_cp + more);
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
        throw EIdSocketError("연결이 끊어졌습니다."_cp + more);
    default:
        throw EIdSocketError("전송 오류: "_cp + curl_easy_strerror(code) + more);
    }
}

} // namespace

// The trimmed text after the first colon of the first line whose name matches without regard to
// case; empty when none matches, so a missing header and an empty one look alike.
std::string HeaderValue(const std::vector<std::string>& Lines, std::string_view Name)
{
    for (const auto& line : Lines)
        if (platform::AsciiEqualNoCase(nameOf(line), Name))
            return std::string(trim(std::string_view(line).substr(line.find(':') + 1)));
    return {};
}

// Duplicates collapse into the single new line, which goes at the end rather than at the old
// position.
void SetHeaderValue(std::vector<std::string>& Lines, std::string_view Name, const std::string& Value)
{
    Lines.erase(std::remove_if(Lines.begin(), Lines.end(),
                    [&](const std::string& l) { return platform::AsciiEqualNoCase(nameOf(l), Name); }),
        Lines.end());
    if (!Value.empty())
        Lines.push_back(std::string(Name) + ": " + Value);
}

class TIdHTTP::TImpl {
public:
    // One easy and one multi handle serve every request of this client, so later passes can reuse
    // the connection unless freshNext says otherwise.
    TImpl()
    {
        platform::http::EnsureCurlInit();
        easy = curl_easy_init();
        multi = curl_multi_init();
    }
    ~TImpl()
    {
        curl_multi_cleanup(multi);
        curl_easy_cleanup(easy);
    }

    CURL* easy;
    CURLM* multi;

    std::mutex lock; // guards the three flags below; Disconnect comes from other threads
    // Set by Run for the whole request; Disconnect uses it to choose between aborting now and
    // forcing a new connection later.
    bool inRequest = false;
    // Cleared at the start of each Run; read before each pass and before each poll.
    bool abort = false;
    // Consumed by the next Exchange, which then asks for a new connection instead of reusing the
    // one Disconnect meant to drop.
    bool freshNext = false;

    // State of the exchange running now; touched only by the thread that runs it.
    TIdHTTPResponse* response = nullptr;
    TStream* dest = nullptr;
    // Point at Exchange's own arguments, so they are valid only during that call; Exchange clears
    // them before it returns.
    const std::function<void()>* onSent = nullptr;
    const std::function<void()>* onHeaders = nullptr;
    bool sent = false;
    bool headersDone = false;
    // Dest accepted fewer bytes than it was given.
    bool shortWrite = false;
    // An exception from a callback, rethrown after the loop ahead of every other outcome.
    std::exception_ptr error;
    std::string errorBody;
    // Time of the last byte or send event; the read time-out counts from here.
    Clock::time_point lastActivity;
    // Filled by libcurl through CURLOPT_ERRORBUFFER and cleared for each exchange.
    char errorText[CURL_ERROR_SIZE] = {};

    // Runs at most once per exchange, from the debug callback when the request headers go out or
    // from the first response header, whichever comes first. Setting lastActivity starts the read
    // time-out, which the loop checks only once sent is true.
    void FireSent()
    {
        if (sent)
            return;
        sent = true;
        lastActivity = Clock::now();
        if (onSent && *onSent)
            (*onSent)();
    }

    static size_t HeaderCallback(char* buf, size_t size, size_t n, void* ud);
    static size_t WriteCallback(char* buf, size_t size, size_t n, void* ud);
    static int DebugCallback(CURL*, curl_infotype type, char*, size_t, void* ud);
};

// libcurl passes one header line per call. A status line starts a new response and drops the
// headers of an interim reply; an empty line ends a block; a line starting with a blank or tab
// continues the previous header.
size_t TIdHTTP::TImpl::HeaderCallback(char* buf, size_t size, size_t n, void* ud)
{
    auto* s = static_cast<TImpl*>(ud);
    const size_t len = size * n;
    try {
        s->lastActivity = Clock::now();
        s->FireSent();
        std::string_view raw(buf, len);
        while (!raw.empty() && (raw.back() == '\r' || raw.back() == '\n'))
            raw.remove_suffix(1);
        TIdHTTPResponse& r = *s->response;
        if (raw.substr(0, 5) == "HTTP/") {
            r.RawHeaders.clear();
            r.ResponseText = std::string(raw);
            const size_t sp = raw.find(' ');
            int code = -1;
            // "HTTP/1.1 404 Not Found" gives sp = 8 and digits "404"; a line too short or without
            // digits there leaves -1.
            if (sp != std::string_view::npos && raw.size() >= sp + 4) {
                const std::string digits(raw.substr(sp + 1, 3));
                if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
                    code = std::stoi(digits);
            }
            r.ResponseCode = code;
            s->headersDone = false;
        } else if (raw.empty()) {
            // Interim replies (100 Continue) are followed by the real status line.
            if (r.ResponseCode >= 200 || r.ResponseCode < 100) {
                // A block without a usable status (-1) also counts as final.
                s->headersDone = true;
                if (s->onHeaders && *s->onHeaders)
                    (*s->onHeaders)();
            }
        } else if ((raw.front() == ' ' || raw.front() == '\t') && !r.RawHeaders.empty()) {
            r.RawHeaders.back() += " " + std::string(trim(raw));
        } else {
            r.RawHeaders.emplace_back(raw);
        }
        // Returning less than len, as the catch does with 0, makes libcurl stop the transfer.
        return len;
    } catch (...) {
        s->error = std::current_exception();
        return 0;
    }
}

// The body of a non-2xx reply, or of any reply when Dest is null (HEAD), goes into errorBody for
// EIdHTTPProtocolException, so redirect bodies never reach Dest.
size_t TIdHTTP::TImpl::WriteCallback(char* buf, size_t size, size_t n, void* ud)
{
    auto* s = static_cast<TImpl*>(ud);
    const size_t len = size * n;
    s->lastActivity = Clock::now();
    const int code = s->response->ResponseCode;
    if (!s->dest || code < 200 || code >= 300) {
        // The room left under the cap: with 65000 bytes kept and len 1000, keep is 536. The inner
        // min keeps the subtraction from wrapping.
        const size_t keep = std::min(len, MaxErrorBody - std::min(MaxErrorBody, s->errorBody.size()));
        s->errorBody.append(buf, keep);
        return len;
    }
    try {
        size_t off = 0;
        while (off < len) {
            // Write takes an int32_t count, so the buffer goes in slices of at most INT32_MAX
            // bytes.
            const auto chunk = static_cast<int32_t>(std::min<size_t>(len - off, INT32_MAX));
            const int32_t w = s->dest->Write(buf + off, chunk);
            // Returning 0 makes libcurl fail with a write error; Exchange checks shortWrite before
            // that result, so the caller gets EIdAborted.
            if (w < chunk) {
                s->shortWrite = true;
                return 0;
            }
            off += static_cast<size_t>(w);
        }
        return len;
    } catch (...) {
        s->error = std::current_exception();
        return 0;
    }
}

// Acts only when request headers are sent and always returns 0. An exception from OnSent is stored
// unless one already is; the transfer goes on until it ends.
int TIdHTTP::TImpl::DebugCallback(CURL*, curl_infotype type, char*, size_t, void* ud)
{
    auto* s = static_cast<TImpl*>(ud);
    if (type == CURLINFO_HEADER_OUT) {
        try {
            s->FireSent();
        } catch (...) {
            if (!s->error)
                s->error = std::current_exception();
        }
    }
    return 0;
}

TIdHTTP::TIdHTTP()
    : m_impl(std::make_unique<TImpl>())
{
}

TIdHTTP::~TIdHTTP() = default;

void TIdHTTP::Get(const std::string& AURL, TStream& Dest)
{
    Run(THTTPMethod::Get, AURL, &Dest);
}

void TIdHTTP::Head(const std::string& AURL)
{
    Run(THTTPMethod::Head, AURL, nullptr);
}

// Credentials taken from the address replace Request's only when the address names a user.
// m_authOrigin is fixed from the starting address, so later redirect passes are compared with it.
void TIdHTTP::Run(THTTPMethod Method, const std::string& AURL, TStream* Dest)
{
    m_url = AURL;
    m_redirectCount = 0;
    const TUrlParts parts = splitUrl(AURL);
    m_authOrigin = parts.origin;
    if (!parts.user.empty()) {
        Request.BasicAuthentication = true;
        Request.Username = parts.user;
        Request.Password = parts.password;
    }
    {
        std::lock_guard<std::mutex> g(m_impl->lock);
        m_impl->inRequest = true;
        m_impl->abort = false;
    }
    // Clears inRequest when DoRequest returns or throws, so a later Disconnect takes the freshNext
    // path.
    struct TEnd {
        TImpl& s;
        ~TEnd()
        {
            std::lock_guard<std::mutex> g(s.lock);
            s.inRequest = false;
        }
    } end { *m_impl };
    DoRequest(Method, AURL, Dest);
}

// During a request it sets abort and wakes curl_multi_poll, so the loop sees the flag without
// waiting out its poll.
void TIdHTTP::Disconnect()
{
    std::lock_guard<std::mutex> g(m_impl->lock);
    if (m_impl->inRequest) {
        m_impl->abort = true;
        curl_multi_wakeup(m_impl->multi);
    } else {
        m_impl->freshNext = true;
    }
}

// Exchange reads the address from m_url, which Evaluate replaces when it follows a redirect.
void TIdHTTP::DoRequest(THTTPMethod Method, const std::string& AURL, TStream* Dest)
{
    do {
        BeginPass();
        Exchange(Method, Dest, {}, {});
    } while (Evaluate());
}

// m_redirectCount counts passes, so it is 1 during the first one; the response restarts with
// status -1 and no headers.
void TIdHTTP::BeginPass()
{
    ++m_redirectCount;
    Response = TIdHTTPResponse();
}

void TIdHTTP::Exchange(
    THTTPMethod Method, TStream* Dest, const std::function<void()>& OnSent, const std::function<void()>& OnHeaders)
{
    TImpl& s = *m_impl;
    bool fresh = false;
    {
        std::lock_guard<std::mutex> g(s.lock);
        // A Disconnect between redirect passes stops before the next request goes out.
        if (s.abort)
            throw EIdAborted("전송이 중단되었습니다."_cp);
        fresh = s.freshNext;
        s.freshNext = false;
    }
    s.response = &Response;
    s.dest = Dest;
    s.onSent = &OnSent;
    s.onHeaders = &OnHeaders;
    s.sent = s.headersDone = s.shortWrite = false;
    s.error = nullptr;
    s.errorBody.clear();
    s.errorText[0] = 0;

    CURL* e = s.easy;
    // Clears every option of the previous pass (NOBODY, RANGE, credentials) before this pass sets
    // its own.
    curl_easy_reset(e);
    platform::http::ApplyCommonOptions(e, ProxyServer, ProxyPort);
    const TUrlParts parts = splitUrl(m_url);
    // When the stored address cannot be parsed, it goes to libcurl as it stands, which then
    // reports it.
    curl_easy_setopt(e, CURLOPT_URL, parts.ok ? parts.withoutUser.c_str() : m_url.c_str());
    // Credentials go to the host they were given for, never to one a redirect names.
    if (Request.BasicAuthentication && !Request.Username.empty() && parts.ok && parts.origin == m_authOrigin) {
        curl_easy_setopt(e, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(e, CURLOPT_USERNAME, Request.Username.c_str());
        curl_easy_setopt(e, CURLOPT_PASSWORD, Request.Password.c_str());
    }
    if (Method == THTTPMethod::Head)
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    else
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    // Evaluate follows redirects itself, so each hop is a pass of DoRequest and credentials are
    // checked per origin.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    if (fresh)
        curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    if (ConnectTimeout > 0)
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ConnectTimeout));
    if (RecvBufferSize > 0)
        curl_easy_setopt(e, CURLOPT_BUFFERSIZE, static_cast<long>(RecvBufferSize));
    if (!Request.UserAgent.empty())
        curl_easy_setopt(e, CURLOPT_USERAGENT, Request.UserAgent.c_str());
    // Start 100 with end 0 gives "100-"; start 0 with end 499 gives "0-499".
    std::string range;
    if (Method == THTTPMethod::Get && (Request.ContentRangeStart || Request.ContentRangeEnd)) {
        range = std::to_string(Request.ContentRangeStart) + "-"
            + (Request.ContentRangeEnd ? std::to_string(Request.ContentRangeEnd) : std::string());
        curl_easy_setopt(e, CURLOPT_RANGE, range.c_str());
    }

    // The list is freed only after the handle's reference to it has been cleared, after the loop.
    curl_slist* headers = nullptr;
    using platform::http::AppendHeaderLine;
    headers = AppendHeaderLine(headers, "Accept: " + Request.Accept);
    if (!Request.AcceptEncoding.empty())
        headers = AppendHeaderLine(headers, "Accept-Encoding: " + Request.AcceptEncoding);
    if (!Request.Connection.empty())
        headers = AppendHeaderLine(headers, "Connection: " + Request.Connection);
    if (!Request.Pragma.empty())
        headers = AppendHeaderLine(headers, "Pragma: " + Request.Pragma);
    if (!Request.CacheControl.empty())
        headers = AppendHeaderLine(headers, "Cache-Control: " + Request.CacheControl);
    for (const auto& line : Request.CustomHeaders)
        headers = AppendHeaderLine(headers, line);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);

    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &TImpl::HeaderCallback);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &s);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &TImpl::WriteCallback);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &s);
    curl_easy_setopt(e, CURLOPT_DEBUGFUNCTION, &TImpl::DebugCallback);
    curl_easy_setopt(e, CURLOPT_DEBUGDATA, &s);
    curl_easy_setopt(e, CURLOPT_VERBOSE, 1L); // the debug callback tells when the request is out
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, s.errorText);

    curl_multi_add_handle(s.multi, e);
    CURLcode result = CURLE_OK;
    bool done = false, aborted = false, timedOut = false;
    for (;;) {
        {
            std::lock_guard<std::mutex> g(s.lock);
            if (s.abort) {
                aborted = true;
                break;
            }
        }
        int running = 0;
        curl_multi_perform(s.multi, &running);
        int queued = 0;
        while (CURLMsg* m = curl_multi_info_read(s.multi, &queued)) {
            if (m->msg == CURLMSG_DONE) {
                done = true;
                result = m->data.result;
            }
        }
        if (done)
            break;
        // With ReadTimeout 5000 and the last activity 4200 ms ago, left is 800 and the poll waits
        // 800 ms.
        int waitMs = 1000;
        if (ReadTimeout > 0 && s.sent) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                s.lastActivity + std::chrono::milliseconds(ReadTimeout) - Clock::now())
                                  .count();
            if (left <= 0) {
                timedOut = true;
                break;
            }
            waitMs = static_cast<int>(std::min<long long>(waitMs, left));
        }
        curl_multi_poll(s.multi, nullptr, 0, waitMs, nullptr);
    }
    // Taking the handle out in mid-transfer closes its connection.
    curl_multi_remove_handle(s.multi, e);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    s.dest = nullptr;
    s.onSent = s.onHeaders = nullptr;

    // The order matters: a short write also ends with a libcurl write error, but it is reported as
    // EIdAborted because shortWrite is checked first.
    if (s.error)
        std::rethrow_exception(s.error);
    if (aborted)
        throw EIdAborted("전송이 중단되었습니다."_cp);
    if (timedOut)
        throw EIdReadTimeout("읽기 시간이 초과되었습니다."_cp);
    if (s.shortWrite)
        throw EIdAborted("전송이 중단되었습니다. 받은 데이터를 쓰지 못했습니다."_cp);
    if (result != CURLE_OK)
        raiseTransferError(result, s.errorText);
    // The transfer ended without a final header block, for example the connection closed in the
    // middle of the headers.
    if (!s.headersDone)
        throw EIdSocketError("연결이 끊어졌습니다."_cp);
}

// A 2xx status ends the request. A 3xx other than 304 is followed only with HandleRedirects and a
// Location that names a scheme; everything else, -1 and 304 included, throws with the status line
// and the kept body.
bool TIdHTTP::Evaluate()
{
    const int code = Response.ResponseCode;
    if (code >= 200 && code < 300)
        return false;
    if (code >= 300 && code < 400 && code != 304 && HandleRedirects) {
        char* location = nullptr;
        curl_easy_getinfo(m_impl->easy, CURLINFO_REDIRECT_URL, &location);
        if (location && !platform::http::SchemeOf(location).empty()) {
            // With RedirectMaximum 15, a redirect on pass 15 is still followed and one on pass 16
            // throws, so at most 15 are followed.
            if (m_redirectCount > RedirectMaximum)
                throw EIdHTTPProtocolException(code,
                    "리다이렉트 횟수가 최대값("_cp + std::to_string(RedirectMaximum) + ")을 넘었습니다."_cp,
                    m_impl->errorBody);
            // The location is copied into m_url before the next pass resets the handle.
            m_url = location;
            return true;
        }
    }
    throw EIdHTTPProtocolException(code, Response.ResponseText, m_impl->errorBody);
}
