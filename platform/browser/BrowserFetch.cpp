/*
 * Fetches one page as a browser does, over libcurl. FetchDocument loops over hops, each a new easy
 * handle on one multi handle, sending the jar's cookies and the extra headers, storing each
 * reply's Set-Cookie lines, and following redirects itself. onBody and onHeader collect each hop's
 * body, held to the cap, and its final header block. TFetchCancel links the fetch to another
 * thread: Attach registers the multi handle so Cancel can wake its poll, and Detach drops it
 * before that handle is freed. SplitHeaderLines prepares the extra headers and ResolveUrl resolves
 * redirect and refresh targets.
 */
#include "platform/browser/BrowserFetch.h"

#include "platform/browser/CookieJar.h"
#include "platform/http/CurlSetup.h"
#include "platform/text/Ascii.h"

#include <ctime>
#include <memory>

namespace platform {

namespace {

// One hop's reply: the body bytes and the header lines of the last status block.
struct THop {
    std::string body;
    bool headersDone = false;
    std::vector<std::string> headers;
};

size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto* hop = static_cast<THop*>(user);
    const size_t len = size * count;
    // Returning less than len makes libcurl abort with a write error, so an oversized body fails
    // the fetch instead of being cut short.
    if (hop->body.size() + len > BrowserBodyCap)
        return 0;
    hop->body.append(data, len);
    return len;
}

size_t onHeader(char* data, size_t size, size_t count, void* user)
{
    auto* hop = static_cast<THop*>(user);
    const size_t len = size * count;
    std::string line(data, len);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line: an interim 1xx reply's headers are not the final reply's.
        hop->headers.clear();
        hop->headersDone = false;
    } else if (line.empty()) {
        // A blank line closes the header block; a later status line opens a new one.
        hop->headersDone = true;
    } else if (!hop->headersDone) {
        // After the header block only a chunked body's trailer comes, and browsers take no cookies from it.
        hop->headers.push_back(std::move(line));
    }
    return len;
}

struct TSlistFree {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct TEasyFree {
    void operator()(CURL* e) const { curl_easy_cleanup(e); }
};

} // namespace

void TFetchCancel::Cancel()
{
    // Set before taking the lock, so a fetch loop checking Cancelled sees it even while no multi
    // handle is attached.
    m_cancelled = true;
    std::lock_guard<std::mutex> g(m_lock);
    // Makes a blocked curl_multi_poll return at once instead of after its 1000 ms timeout.
    if (m_multi)
        curl_multi_wakeup(static_cast<CURLM*>(m_multi));
}

void TFetchCancel::Attach(void* multi)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_multi = multi;
}

void TFetchCancel::Detach()
{
    // Under the same lock as Cancel, so Cancel never wakes a multi handle after FetchDocument has
    // freed it.
    std::lock_guard<std::mutex> g(m_lock);
    m_multi = nullptr;
}

std::vector<std::string> SplitHeaderLines(const std::string& headers)
{
    std::vector<std::string> out;
    size_t pos = 0;
    // "<=" reads a last line that has no line end: "A: 1\r\nB: 2" gives "A: 1" and "B: 2", and a
    // trailing "\r\n" leaves an empty piece that is dropped.
    while (pos <= headers.size()) {
        size_t end = headers.find('\n', pos);
        if (end == std::string::npos)
            end = headers.size();
        std::string line = headers.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t colon = line.find(':');
        // Dropped: an empty line, one starting with a colon (no name), one with no colon, or one
        // still holding a CR or a NUL.
        if (line.empty() || colon == 0 || colon == std::string::npos
            || line.find_first_of(std::string("\r\0", 2)) != std::string::npos)
            continue;
        out.push_back(std::move(line));
    }
    return out;
}

std::string ResolveUrl(const std::string& base, const std::string& ref)
{
    CURLU* u = curl_url();
    std::string out;
    char* text = nullptr;
    if (curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK
        && curl_url_set(u, CURLUPART_URL, ref.c_str(), 0) == CURLUE_OK
        && curl_url_get(u, CURLUPART_URL, &text, 0) == CURLUE_OK && text)
        out = text;
    curl_free(text);
    curl_url_cleanup(u);
    return out;
}

TFetchResult FetchDocument(const TFetchRequest& request, TCookieJar& jar, TFetchCancel& cancel)
{
    http::EnsureCurlInit();
    TFetchResult result;
    // Copies, because a redirect may change the address, the method, the body and the headers.
    std::string url = request.Url;
    bool post = request.Post;
    std::string postData = request.PostData;
    std::vector<std::string> extra = request.ExtraHeaders;

    CURLM* multi = curl_multi_init();
    if (!multi) {
        result.Url = url;
        result.Failed = true;
        return result;
    }
    // Attached before the first hop, so a Cancel during any hop can wake its poll.
    cancel.Attach(multi);
    for (int hopCount = 0;; ++hopCount) {
        result.Url = url;
        // Every hop, redirect targets included, must be an address the cookie code accepts; any
        // other fails before anything is sent.
        if (!ParseCookieUrl(url).Valid) {
            result.Failed = true;
            break;
        }
        curl_slist* list = nullptr;
        // Read again on every hop, so cookies set by one hop's reply go with the next request.
        const std::string cookie = jar.CookieHeader(url, std::time(nullptr), false);
        if (!cookie.empty())
            list = curl_slist_append(list, ("Cookie: " + cookie).c_str());
        for (const auto& h : extra)
            list = curl_slist_append(list, h.c_str());
        // An empty Expect header keeps libcurl from sending "Expect: 100-continue" before the POST
        // body.
        if (post)
            list = curl_slist_append(list, "Expect:");
        // Declared before the handle, so that the handle goes first.
        std::unique_ptr<curl_slist, TSlistFree> headerList(list);
        std::unique_ptr<CURL, TEasyFree> easy(curl_easy_init());
        if (!easy) {
            result.Failed = true;
            break;
        }
        CURL* e = easy.get();
        THop hop;

        http::ApplyCommonOptions(e, request.Proxy, 0);
        curl_easy_setopt(e, CURLOPT_URL, url.c_str());
        // Redirects are followed here, not by libcurl, so that each hop's cookies are stored first
        // and the method rules below apply.
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        // A browser asks for compressed pages and reads them decoded.
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 1L);
        if (!request.UserAgent.empty())
            curl_easy_setopt(e, CURLOPT_USERAGENT, request.UserAgent.c_str());
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, 30L);
        // A transfer slower than 1 byte per second for 60 seconds is aborted.
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, 60L);
        // Rejects a body whose announced size is over the cap; onBody covers bodies of unannounced
        // size.
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(BrowserBodyCap));
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &hop);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &hop);
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, headerList.get());
        if (post) {
            curl_easy_setopt(e, CURLOPT_POST, 1L);
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postData.size()));
            // libcurl does not copy POSTFIELDS; postData lives on until the hop's handle is
            // removed.
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, postData.data());
        }

        curl_multi_add_handle(multi, e);
        int running = 1;
        CURLcode code = CURLE_OK;
        // Performs, then polls up to 1000 ms; a Cancel wakes the poll and the loop leaves with
        // running still set.
        while (running && !cancel.Cancelled()) {
            if (curl_multi_perform(multi, &running) != CURLM_OK)
                break;
            if (running)
                curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        int queued = 0;
        // The finished transfer's result code; it stays CURLE_OK when no done message comes.
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued))
            if (msg->msg == CURLMSG_DONE)
                code = msg->data.result;
        long status = 0;
        char* contentType = nullptr;
        char* location = nullptr;
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(e, CURLINFO_CONTENT_TYPE, &contentType);
        // The Location target libcurl would have followed, already resolved against the hop's
        // address; null when the reply has none.
        curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &location);
        const std::string contentTypeText = contentType ? contentType : "";
        // Copied into strings before the handle is removed and freed, since those pointers belong
        // to the handle.
        const std::string next = location ? location : "";
        curl_multi_remove_handle(multi, e);

        // Cookies are kept even from a failed or cancelled hop, once a complete header block has
        // arrived; substr(11) drops "set-cookie:".
        if (hop.headersDone && status > 0) {
            const int64_t now = std::time(nullptr);
            for (const auto& h : hop.headers)
                if (AsciiStartsWithNoCase(h, "set-cookie:"))
                    jar.SetCookie(url, h.substr(11), now);
        }
        if (cancel.Cancelled()) {
            result.Failed = true;
            result.Cancelled = true;
            break;
        }
        // Running still set means curl_multi_perform failed before the transfer ended.
        if (running || code != CURLE_OK) {
            result.Failed = true;
            break;
        }
        const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
        if (redirect && !next.empty()) {
            // hopCount counts redirects already taken: 20 are followed, and a redirect on the 21st
            // reply fails the fetch.
            if (hopCount >= BrowserMaxRedirects) {
                result.Failed = true;
                break;
            }
            // As browsers do: 303, and 301/302 after a POST, continue as a GET without the form.
            if (status == 303 || ((status == 301 || status == 302) && post)) {
                post = false;
                postData.clear();
                // Headers such as Content-Type described the dropped form body.
                std::erase_if(extra, [](const std::string& h) { return AsciiStartsWithNoCase(h, "content-"); });
            }
            url = next;
            continue;
        }
        result.ContentType = contentTypeText;
        result.Body = std::move(hop.body);
        // An error status still returns its body as the document, with Failed set.
        result.Failed = status >= 400;
        break;
    }
    // Detached before cleanup, so a late Cancel finds no handle to wake.
    cancel.Detach();
    curl_multi_cleanup(multi);
    return result;
}

} // namespace platform
