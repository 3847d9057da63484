#pragma once
// The hidden web browser: no scripts and no rendering. Navigations run on a worker thread; the document
// (address, inner HTML) changes on the main thread when the completion is delivered, followed by the
// navigate-complete and document-complete events. Its cookie store keeps session cookies in memory and
// writes persistent ones through to the cookie cache, where a later instance and GetIECookie find them.
// Every public member is used on the main thread only.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace platform {

class TCookieJar;
class TFetchCancel;
struct TFetchRequest;

// Navigate2 flags. No cache exists, so they are accepted and change nothing.
constexpr int navNoHistory = 2;
constexpr int navNoReadFromCache = 4;
constexpr int navNoWriteToCache = 8;

class TBrowser {
public:
    using TUrlEvent = std::function<void(const std::string& URL)>;

    TBrowser();
    // Ends the pending navigation; none of its events runs afterwards, even one already posted.
    ~TBrowser();
    TBrowser(const TBrowser&) = delete;
    TBrowser& operator=(const TBrowser&) = delete;

    // Sent instead of the session's user agent when not empty.
    std::string UserAgent;
    // For every completed navigation, failed ones included, under the final address.
    TUrlEvent OnNavigateComplete2;
    // After navigate-complete, unless the handler started another navigation.
    TUrlEvent OnDocumentComplete;

    void Navigate(const std::string& URL);
    // Non-empty PostData makes it a POST of exactly those bytes; Headers holds extra header lines
    // separated by CR LF. A running navigation is cancelled. Returns at once. Once the program's end has begun
    // only "about:blank" is gone to; any other address is fetched no more.
    void Navigate2(const std::string& URL, int Flags = 0, const std::string& TargetFrame = {},
        const std::string& PostData = {}, const std::string& Headers = {});

    // True from a Navigate until its document-complete event is delivered.
    [[nodiscard]] bool Busy() const { return m_busy; }
    [[nodiscard]] std::string LocationURL() const { return m_location; }
    // The non-HttpOnly cookies that match the document's address, "name=value; ..."; empty when none.
    [[nodiscard]] std::string DocumentCookie() const;
    // UTF-8.
    [[nodiscard]] std::string DocumentElementInnerHTML() const { return m_innerHtml; }

    // document.write: the document becomes the text written since the last navigation or refresh.
    void DocumentWrite(const std::string& text);
    // Re-renders the current document without a request and without events.
    void Refresh();

private:
    struct TLife {
        bool Alive = true; // main thread only
    };
    struct TJob {
        uint64_t Id = 0;
        int DelaySeconds = 0; // a meta refresh waits before it fetches
        std::shared_ptr<TFetchCancel> Cancel;
        std::shared_ptr<TFetchRequest> Request;
    };

    void WorkerLoop();
    void Deliver(uint64_t id, const std::string& url, const std::string& innerHtml, const std::string& refreshUrl,
        int refreshDelay);
    void Start(const std::string& URL, const std::string& PostData, const std::string& Headers, int DelaySeconds);
    void CancelRunning();

    std::shared_ptr<TLife> m_life = std::make_shared<TLife>();
    std::shared_ptr<TCookieJar> m_jar;
    uint64_t m_navId = 0;
    bool m_busy = false;
    std::string m_location;
    std::string m_innerHtml;
    bool m_writing = false;
    bool m_writtenSinceLoad = false; // a written document has no meta refresh of its own
    std::string m_written;

    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::optional<TJob> m_pending;
    std::shared_ptr<TFetchCancel> m_running;
    std::thread m_worker;
};

} // namespace platform
