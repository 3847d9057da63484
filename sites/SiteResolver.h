#pragma once
// The site engine: the intake routine for a video page address, the two lanes through which all page work
// runs (one page or media-information request and one browser pass at a time), the hidden browser with its
// cookie and login passes, both services' analyses, the title clean-up and the download target. It knows no
// widget: it works on the queue and the request manager it is given and on the settings, asks through the
// prompts, and tells the window what it must learn through TSiteEvents. Main thread only, except the two
// request hooks. Each group's methods live in the file named beside it.

#include "platform/dispatch/Dispatcher.h"
#include "platform/regex/RegExp.h"

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TAsyncManager;
class TAsyncReq;
class TQueueList;
struct TVideoData;
namespace platform {
class TBrowser;
}

// A plain list of waiting URLs: unsorted, duplicates allowed, first in first out.
using TWaitList = std::deque<std::string>;

// What the window learns from the site engine, and the download it starts for it. Main thread.
class TSiteEvents {
public:
    virtual ~TSiteEvents() = default;
    virtual void Log(const std::string& Msg) = 0;
    // An item was appended to the queue.
    virtual void ItemAdded(TVideoData* Item) = 0;
    // The item's row shows something new.
    virtual void ItemChanged(const TVideoData* Item) = 0;
    // Any row may show something new.
    virtual void ItemsChanged() = 0;
    // The item leaves the queue and is freed right after: nothing may keep it. The queue must not change here.
    virtual void ItemRemoving(TVideoData* Item) = 0;
    // Items have left the queue.
    virtual void ItemsRemoved() = 0;
    // A download thread exists: one that runs, or one that has ended and that the queue timer has not freed.
    [[nodiscard]] virtual bool DownloadThreadExists() const = 0;
    // Starts the download thread for a resolved item.
    virtual void StartDownloadThread(TVideoData* Item) = 0;
    // Before a browser login: true when the browser may keep cookies, the user asked where needed.
    virtual bool EnsureCookiePrivacy() = 0;
};

class TSiteResolver {
public:
    explicit TSiteResolver(TSiteEvents& Events);
    ~TSiteResolver();
    TSiteResolver(const TSiteResolver&) = delete;
    TSiteResolver& operator=(const TSiteResolver&) = delete;

    // ---- Life (SiteQueue.cpp)
    // The wait lists are made; from now on the engine works on this queue and starts requests with this manager.
    void Open(TQueueList& Queue, TAsyncManager& Requests);
    // The program's end has begun: requests that end meanwhile and the browser lane start nothing new.
    void BeginShutdown();
    // BeginShutdown has run, or the program's end has begun without it (an end signal not yet taken): no
    // address is taken in, no request, pass or download starts, and completions only free their lane.
    [[nodiscard]] bool Ending() const;
    // The request manager has gone and the queue goes next: the wait lists are released and no request is in
    // flight; the engine no longer knows the queue.
    void CloseLanes();
    // The browser is released (as soon as none of its handlers runs), with what named its pages.
    void ReleaseBrowser();

    // ---- Site queue core (SiteQueue.cpp)
    enum class TContentKind { YouTube, NicoVideo };
    void SetURI(const std::string& URL);
    // The HTTP lane: one page or media-information request at a time.
    void AddContentQueue(const std::string& URL, TContentKind Kind);
    void NextContentQueue();
    // The browser lane: one cookie pass at a time.
    void AddCookieQueue(TVideoData* Item);
    void NextCookieQueue();
    void StartDownload(TVideoData* Item);
    // Request threads: add the service's "Cookie: " line on ReqStarted.
    void OnStatusYouTubeGetURI(TAsyncReq* Sender, uint8_t Status);
    void OnStatusNicoVideoGetURI(TAsyncReq* Sender, uint8_t Status);
    // The failure end of an item: every item with its ID leaves the queue and the list.
    void DeleteItem(TVideoData* Item);
    // The content failure: "내용 가져오지 못함" in the log and an error box, then the item deleted.
    void ContentFailureEnd(TVideoData* Item);
    // Whether the item is still in the queue; handlers ask after every modal prompt, during which the user or
    // another handler may have deleted it.
    [[nodiscard]] bool ItemAlive(const TVideoData* Item, const std::string& ID) const;
    // The end of a page or media-information reply handler: an exception that escaped it is shown and logged
    // with the handler's tag, and an item it left half resolved is deleted; then the HTTP lane moves on.
    void ReportContentHandlerError(
        const std::exception& E, const char* Tag, const std::string& URL, TVideoData* Item, const std::string& ID);
    void AdvanceContentLane(const char* Tag);
    // A browser pass over a watch page runs from its first navigation until NextCookieQueue.
    void BeginCookiePass(const TVideoData* Item);
    [[nodiscard]] bool CookiePassUnderWay() const { return m_cookiePassUnderWay; }
    [[nodiscard]] const std::string& CookiePassPageURL() const { return m_cookiePassPageURL; }
    // What the lanes ask before they start a pass.
    [[nodiscard]] bool CookieLaneBusy() const;
    // An address is still on its way to a download: a request or a browser pass runs, a page or a login waits
    // for its lane, the target's save dialog waits for the user, or an item is still analysed or parked.
    [[nodiscard]] bool AddressesPending() const;

    // ---- Hidden browser (HiddenBrowser.cpp)
    void WebBrowserCreate();
    // Releases the browser, or, while one of its own handlers runs, as soon as that handler has returned.
    void WebBrowserFree();
    // Runs a handler of the browser's events: a release asked for meanwhile waits until the outermost
    // handler has returned.
    void RunBrowserHandler(const std::function<void()>& Handler, const char* Tag, const std::string& URL);
    // Writes the current document over with an empty text and refreshes it.
    void ClearPage();

    // ---- Browser cookie and login passes (CookieLogin.cpp)
    void WebBrowserNavigateComplete2(const std::string& URL);
    // The login starters: they wait on the browser lane while another item's pass runs.
    void NicoVideoLogin(TVideoData* Item);
    void YouTubeLogin(TVideoData* Item);
    // "쿠키 받기 실패", its error box, the item deleted and the browser lane moved on.
    void CookieFailureEnd(TVideoData* Item);
    // Ends the browser pass over the page unless it has ended already: a modal prompt lets the user delete
    // the item, which ends its pass and may start the next one.
    void EndCookiePassOf(const std::string& PageURL);
    // A browser pass that has not ended this long after its last navigation ends with the cookie failure.
    void SetCookiePassTimeLimit(int Ms) { m_cookiePassTimeLimitMs = Ms; }

    // ---- NicoVideo analysis (NicoVideoAnalysis.cpp)
    void WebBrowserDocumentComplete(const std::string& URL);
    void OnDoneNicoVideoGetURI(TAsyncReq* Sender);

    // ---- YouTube analysis (YouTubeAnalysis.cpp)
    void OnDoneYouTubeGetURI(TAsyncReq* Sender);
    // MediaURL from the format map by the YouTubeDownloadType setting.
    void SelectFormat(TVideoData* Item, const std::string& FormatMap);

    // ---- Title clean-up and download target (TargetChoice.cpp)
    enum class TTargetOutcome { Automatic, Accepted, Cancelled };
    static void CleanTitle(std::string& FileName, int32_t Site);
    // Cancelled: the item has been deleted and must not be touched.
    TTargetOutcome ChooseTarget(TVideoData* Item, int32_t Site, const std::string& Ext);

    // ---- The lanes' state
    // The page or media-information request in flight (owned by itself), nullptr while the HTTP lane is free.
    TAsyncReq* GetURIRequest = nullptr;
    // URLs waiting for the HTTP lane: YouTube watch pages and NicoVideo media-information addresses.
    std::unique_ptr<TWaitList> ContentWaitList;
    // NicoVideo watch pages waiting for the browser lane.
    std::unique_ptr<TWaitList> CookieWaitList;
    // The hidden browser, the browser lane; made by WebBrowserCreate when it is first needed.
    std::unique_ptr<platform::TBrowser> WebBrowser;
    // The item whose page title the document-complete handler still has to read (not owned).
    TVideoData* DocCompleteItem = nullptr;
    // The watch page of the login or pass-through navigation under way.
    std::string LoginReturnURL;
    // The YouTube pass-through page's own completion is only counted.
    bool SkipNavigateComplete = false;
    // Ignoring case, every match: the video-URL patterns and the page readers.
    TRegExp RegExp;

private:
    void Log(const std::string& Msg) { m_events.Log(Msg); }
    // The browser's events reach the handlers through these, which count the handlers on the stack.
    void BrowserNavigateComplete(const std::string& URL);
    void BrowserDocumentComplete(const std::string& URL);
    TAsyncReq* StartContentRequest(const std::string& URL, TContentKind Kind);
    void StartCookiePass(TVideoData* Item);
    enum class TLoginAttempt { NicoVideo, YouTubeFirst, YouTubeSecond };
    struct TParkedLogin {
        const TVideoData* Item;
        std::string ID;
        TLoginAttempt Attempt;
    };
    // A pass whose document shows no cookie may log in only on the first pass and with the privacy
    // preference's consent; false when the pass has ended here.
    bool FirstPassMayLogIn(TVideoData* Item, int32_t Step);
    void YouTubePass(TVideoData* Item, const std::string& URL);
    void NicoVideoPass(TVideoData* Item, const std::string& URL);
    void YouTubeSuccessEnd(TVideoData* Item);
    void NicoVideoSuccessEnd(TVideoData* Item);
    void LoginPost(TVideoData* Item, const std::string& URL, const std::string& Form);
    void RequestLogin(TVideoData* Item, TLoginAttempt Attempt);
    void StartLogin(TVideoData* Item, TLoginAttempt Attempt);
    // Starts the first parked login whose item is still queued; false when none is left.
    bool StartParkedLogin();
    // The pass under way gets the whole time limit again.
    void RestartCookiePassLimit();
    void CookiePassTimedOut();

    TSiteEvents& m_events;
    TQueueList* m_queue = nullptr;
    TAsyncManager* m_requests = nullptr;
    bool m_shuttingDown = false;
    bool m_cookiePassUnderWay = false;
    std::string m_cookiePassPageURL;
    // The pass's item, compared with the queue's items before it is used.
    const TVideoData* m_cookiePassItem = nullptr;
    std::string m_cookiePassID;
    platform::TMainThreadTimer m_cookiePassTimer { [this] { CookiePassTimedOut(); } };
    int m_cookiePassTimeLimitMs = 60000;
    // Logins waiting for another item's pass to end; they go before the parked watch pages.
    std::vector<TParkedLogin> m_parkedLogins;
    // The browser went to "about:blank" with nothing left to do; its completion looks at the wait list again.
    bool m_idleNavigation = false;
    int m_browserHandlerDepth = 0;
    // The save dialog of a target, or its overwrite question, is open.
    int m_targetPromptsOpen = 0;
    std::vector<std::unique_ptr<platform::TBrowser>> m_retiredBrowsers;
};
