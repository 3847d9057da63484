/*
 * A browser object without scripts: Start numbers each navigation, cancels the running one, and
 * either posts the completion of about:blank straight to the main thread or leaves one job for the
 * single worker thread. WorkerLoop takes the latest job, waits out its refresh delay, fetches it
 * through FetchDocument with the shared cookie jar, extracts the inner HTML and any meta refresh,
 * then posts the result. Deliver applies a result only while its id is still m_navId, runs
 * navigate-complete, then posts document-complete and a possible refresh. The Alive flag in m_life
 * stops every posted closure once the browser is gone; m_lock guards m_pending, m_running and
 * m_stop, which the worker shares.
 */
#include "platform/browser/Browser.h"

#include "platform/browser/BrowserFetch.h"
#include "platform/browser/CookieCache.h"
#include "platform/browser/CookieJar.h"
#include "platform/browser/HtmlDocument.h"
#include "platform/dispatch/Dispatcher.h"
#include "platform/http/UrlMon.h"
#include "platform/inet/Privacy.h"
#include "platform/kernel/EndSignals.h"
#include "platform/text/Ascii.h"

#include <chrono>
#include <ctime>

namespace platform {

namespace {

bool isAboutBlank(const std::string& url)
{
    return AsciiEqualNoCase(url, "about:blank");
}

} // namespace

TBrowser::TBrowser()
    : m_jar(std::make_shared<TCookieJar>([] { return PrivacyAllowsCookies(); }, std::make_shared<TUrlCacheCookies>()))
{
    m_worker = std::thread([this] { WorkerLoop(); });
}

TBrowser::~TBrowser()
{
    // Cleared first, on the main thread, so that closures already posted find the browser gone and
    // do nothing.
    m_life->Alive = false;
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_stop = true;
        // Dropping the waiting job and cancelling the running fetch lets the worker leave its wait
        // or its fetch, so the join below returns.
        m_pending.reset();
        if (m_running)
            m_running->Cancel();
    }
    m_wake.notify_all();
    m_worker.join();
}

void TBrowser::Navigate(const std::string& URL)
{
    Navigate2(URL);
}

void TBrowser::CancelRunning()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_pending.reset();
    if (m_running)
        m_running->Cancel();
}

void TBrowser::Navigate2(const std::string& URL, int Flags, const std::string& TargetFrame, const std::string& PostData,
    const std::string& Headers)
{
    // Flags and TargetFrame are accepted and ignored.
    Start(URL, PostData, Headers, 0);
}

void TBrowser::Start(const std::string& URL, const std::string& PostData, const std::string& Headers, int DelaySeconds)
{
    // Incremented first: the results of every earlier navigation, already posted or still on the
    // worker, now fail the id check in Deliver.
    const uint64_t id = ++m_navId;
    m_busy = true;
    CancelRunning();
    // about:blank fetches nothing; Deliver gets an empty document with no refresh.
    if (isAboutBlank(URL)) {
        auto life = m_life;
        // Main thread -> main thread: the events come after Navigate has returned, as for a fetched page.
        PostToMainThread([this, life, id, URL] {
            if (life->Alive)
                Deliver(id, URL, {}, {}, 0);
        });
        return;
    }
    if (ProgramEndBegun()) {
        // An ending program fetches no page: the navigation stops here, and no event comes.
        std::lock_guard<std::mutex> g(m_lock);
        m_pending.reset();
        // Busy is cleared here because no Deliver will come to clear it.
        m_busy = false;
        return;
    }
    auto request = std::make_shared<TFetchRequest>();
    request->Url = URL;
    // An empty PostData always makes a GET.
    request->Post = !PostData.empty();
    request->PostData = PostData;
    request->ExtraHeaders = SplitHeaderLines(Headers);
    request->UserAgent = UserAgent.empty() ? SessionUserAgent() : UserAgent;
    request->Proxy = SessionProxy();
    {
        std::lock_guard<std::mutex> g(m_lock);
        // A single slot: a newer Start replaces a job the worker has not yet taken, so only the
        // latest navigation runs.
        m_pending = TJob { id, DelaySeconds, std::make_shared<TFetchCancel>(), std::move(request) };
    }
    m_wake.notify_all();
}

void TBrowser::WorkerLoop()
{
    for (;;) {
        TJob job;
        {
            std::unique_lock<std::mutex> g(m_lock);
            m_wake.wait(g, [this] { return m_stop || m_pending.has_value(); });
            if (m_stop)
                return;
            job = std::move(*m_pending);
            m_pending.reset();
            // Set under the lock so that CancelRunning can cancel this job from now on, during its
            // delay included.
            m_running = job.Cancel;
            if (job.DelaySeconds > 0) {
                // The wait releases the lock; a Start meanwhile cancels this job through m_running
                // and then notifies, which ends the wait early.
                m_wake.wait_for(
                    g, std::chrono::seconds(job.DelaySeconds), [&] { return m_stop || job.Cancel->Cancelled(); });
                if (m_stop)
                    return;
            }
        }
        if (ProgramEndBegun()) {
            // A navigation that comes due once the program's end has begun (a refresh after its delay) is not
            // fetched.
            std::lock_guard<std::mutex> g(m_lock);
            m_running.reset();
            continue;
        }
        TFetchResult result;
        // A job cancelled during its delay is not fetched; the check after parsing then drops it.
        if (!job.Cancel->Cancelled())
            result = FetchDocument(*job.Request, *m_jar, *job.Cancel);
        std::string innerHtml;
        std::string refreshUrl;
        int refreshDelay = 0;
        // Parsing runs off the main thread; a failed reply's body still becomes the document, but
        // its meta refresh is not followed.
        if (!result.Cancelled && !job.Cancel->Cancelled() && !result.Body.empty()) {
            const std::string html = DecodeToUtf8(result.Body, DetectHtmlCharset(result.Body, result.ContentType));
            innerHtml = HtmlInnerHtml(html);
            std::string target;
            if (!result.Failed && HtmlMetaRefresh(html, target, refreshDelay))
                refreshUrl = ResolveUrl(result.Url, target);
        }
        {
            std::lock_guard<std::mutex> g(m_lock);
            // Cleared before posting, so a later CancelRunning does not reach a finished job.
            m_running.reset();
        }
        if (result.Cancelled || job.Cancel->Cancelled())
            continue;
        auto life = m_life;
        // Worker thread -> main thread: the document changes only there, and only for the latest navigation.
        PostToMainThread([this, life, id = job.Id, url = result.Url, html = std::move(innerHtml),
                             refresh = std::move(refreshUrl), delay = refreshDelay] {
            if (life->Alive)
                Deliver(id, url, html, refresh, delay);
        });
    }
}

void TBrowser::Deliver(
    uint64_t id, const std::string& url, const std::string& innerHtml, const std::string& refreshUrl, int refreshDelay)
{
    // A stale result from an earlier navigation changes nothing and raises no event.
    if (id != m_navId)
        return;
    m_location = url;
    m_innerHtml = innerHtml;
    // A delivered page ends any document.write session; the next DocumentWrite starts from empty
    // text.
    m_writing = false;
    m_written.clear();
    m_writtenSinceLoad = false;
    auto life = m_life;
    if (OnNavigateComplete2) {
        // A copy: the handler may replace the event or free the browser.
        const TUrlEvent handler = OnNavigateComplete2;
        handler(url);
        if (!life->Alive)
            return;
    }
    // The handler may have navigated again; this navigation's document-complete and refresh are
    // then dropped.
    if (id != m_navId)
        return;
    // Main thread -> main thread: document-complete is a message of its own after navigate-complete.
    PostToMainThread([this, life, id, url, refreshUrl, refreshDelay] {
        if (!life->Alive || id != m_navId)
            return;
        // Busy ends only here, so it covers both events of a navigation.
        m_busy = false;
        if (OnDocumentComplete) {
            const TUrlEvent handler = OnDocumentComplete;
            handler(url);
            if (!life->Alive || id != m_navId)
                return;
        }
        // A page that asks to be refreshed to another address is followed, as a browser does; one the
        // program has written over no longer asks.
        if (!refreshUrl.empty() && !m_writtenSinceLoad)
            Start(refreshUrl, {}, {}, refreshDelay);
    });
}

std::string TBrowser::DocumentCookie() const
{
    // An unloaded or blank document has no cookies.
    if (m_location.empty() || isAboutBlank(m_location))
        return {};
    return m_jar->CookieHeader(m_location, std::time(nullptr), true);
}

void TBrowser::DocumentWrite(const std::string& text)
{
    // The first write after a load or Refresh starts from empty; writing "<p>a" then "b</p>"
    // leaves the text "<p>ab</p>" to be parsed.
    if (!m_writing) {
        m_writing = true;
        m_written.clear();
    }
    m_written += text;
    m_writtenSinceLoad = true;
    m_innerHtml = HtmlInnerHtml(m_written);
}

void TBrowser::Refresh()
{
    // Only the write session ends: the address and inner HTML stay as they are.
    m_writing = false;
    m_written.clear();
}

} // namespace platform
