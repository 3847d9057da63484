// The intake routine and the two lanes through which all page work runs, one job each at a time.

#include "net/UAsync.h"
#include "platform/browser/Browser.h"
#include "platform/kernel/EndSignals.h"
#include "platform/prompts/Prompts.h"
#include "platform/text/CodePage.h"
#include "queue/UConfig.h"
#include "queue/UQueue.h"
#include "sites/SiteHosts.h"
#include "sites/SiteResolver.h"

#include <chrono>
#include <memory>

using namespace platform::literals;

namespace {

// Navigate2 flags of the lanes: no history entry, no cache read, no cache write.
constexpr int LaneNavigateFlags = platform::navNoHistory | platform::navNoReadFromCache | platform::navNoWriteToCache;

const std::string YouTubeWatchPrefix = "http://" + SiteHosts::YouTubeWebHost + "/watch?v=";
const std::string NicoVideoInfoPrefix = "http://" + SiteHosts::NicoVideoApiHost + "/api/getflv/";

void AddCookieLine(TAsyncReq* Sender, uint8_t Status, const TSharedText& Cookie)
{
    if (Status != ReqStarted || !Sender)
        return;
    const std::string cookie = Cookie.Get();
    if (!cookie.empty())
        Sender->HTTP->Request.CustomHeaders.push_back("Cookie: " + cookie);
}

} // namespace

TSiteResolver::TSiteResolver(TSiteEvents& Events)
    : m_events(Events)
{
    RegExp.IgnoreCase = true;
    RegExp.Global = true;
}

TSiteResolver::~TSiteResolver() = default;

void TSiteResolver::Open(TQueueList& Queue, TAsyncManager& Requests)
{
    m_queue = &Queue;
    m_requests = &Requests;
    GetURIRequest = nullptr;
    ContentWaitList = std::make_unique<TWaitList>();
    CookieWaitList = std::make_unique<TWaitList>();
}

void TSiteResolver::BeginShutdown()
{
    m_shuttingDown = true;
    m_cookiePassTimer.Stop();
}

bool TSiteResolver::Ending() const
{
    return m_shuttingDown || platform::ProgramEndBegun();
}

void TSiteResolver::CloseLanes()
{
    GetURIRequest = nullptr;
    m_requests = nullptr;
    ContentWaitList.reset();
    CookieWaitList.reset();
    // The queue frees its items next: a document that completes later must not reach one of them.
    DocCompleteItem = nullptr;
    m_queue = nullptr;
}

void TSiteResolver::ReleaseBrowser()
{
    WebBrowserFree();
    DocCompleteItem = nullptr;
    LoginReturnURL.clear();
}

void TSiteResolver::SetURI(const std::string& URL)
{
    // The re-fetch command passes an item's own PageURL, which this routine rewrites.
    const std::string url = URL;
    if (url.empty() || Ending())
        return;
    try {
        const std::string text = platform::CodePageToUtf8(url);
        int entry = -1;
        for (size_t i = 0; i < VideoURLPatterns.size(); ++i) {
            RegExp.Pattern = VideoURLPatterns[i];
            if (RegExp.Test(text)) {
                entry = static_cast<int>(i);
                break;
            }
        }
        if (entry < 0)
            return;
        const bool youTube = entry < 2;
        std::string id;
        std::string base;
        if (youTube) {
            id = platform::Utf8ToCodePage(RegExp.Replace(text, "$1"));
        } else {
            id = platform::Utf8ToCodePage(RegExp.Replace(text, "$2"));
            base = "http://" + platform::Utf8ToCodePage(RegExp.Replace(text, "$1")) + "/watch/";
        }

        TVideoData* item = m_queue->FindByID(id);
        std::unique_ptr<TVideoData> fresh;
        if (item) {
            if (item->Status != StatusFailed)
                return;
        } else {
            fresh = std::make_unique<TVideoData>();
            fresh->ID = id;
            item = fresh.get();
        }

        if (youTube) {
            item->PageURL = YouTubeWatchPrefix + id;
            item->Site = SiteYouTube;
            item->LoginStep = 0;
            if (fresh)
                m_events.ItemAdded(m_queue->Add(std::move(fresh)));
            Log("");
            item->Status = GetURIRequest ? StatusWaiting : StatusAnalysing;
            m_events.ItemChanged(item);
            Log("");
            AddContentQueue(item->PageURL, TContentKind::YouTube);
            return;
        }

        // A fresh browser for every watch page, unless another item's pass runs in the current one: that
        // item would be abandoned half way.
        if (!WebBrowser || !m_cookiePassUnderWay) {
            WebBrowserFree();
            WebBrowserCreate();
        }
        item->PageURL = base + id;
        item->Site = SiteNicoVideo;
        if (fresh)
            m_events.ItemAdded(m_queue->Add(std::move(fresh)));
        AddCookieQueue(item);
    } catch (const std::exception& e) {
        const std::string t
            = std::string(e.what()) + "\r\nERROR(SetURI)\r\n" + url + "\r\n" + platform::Utf8ToCodePage(RegExp.Pattern);
        MessageDlg(t, TMsgDlgType::mtError, mbOK);
        Log("");
        Log(t);
    }
}

TAsyncReq* TSiteResolver::StartContentRequest(const std::string& URL, TContentKind Kind)
{
    // A request that ends once the end has begun was cancelled by it: its content is no failure to report, and
    // nothing that would follow from it (a login, a target, the next request) may start.
    auto done = [this, Kind](TAsyncReq* Sender) {
        if (Ending()) {
            if (Sender == GetURIRequest)
                GetURIRequest = nullptr;
        } else if (Kind == TContentKind::YouTube) {
            OnDoneYouTubeGetURI(Sender);
        } else {
            OnDoneNicoVideoGetURI(Sender);
        }
    };
    if (Kind == TContentKind::YouTube)
        return m_requests->Request(
            URL, "", done, [this](TAsyncReq* Sender, uint8_t Status) { OnStatusYouTubeGetURI(Sender, Status); }, 0, 0,
            amGet);
    return m_requests->Request(
        URL, "", done, [this](TAsyncReq* Sender, uint8_t Status) { OnStatusNicoVideoGetURI(Sender, Status); }, 0, 0,
        amGet);
}

void TSiteResolver::AddContentQueue(const std::string& URL, TContentKind Kind)
{
    if (Ending())
        return;
    if (GetURIRequest) {
        Log("내용 받기 대기 "_cp + URL);
        Log("");
        ContentWaitList->push_back(URL);
        return;
    }
    Log("내용 받기 시작 "_cp + URL);
    GetURIRequest = StartContentRequest(URL, Kind);
}

void TSiteResolver::NextContentQueue()
{
    GetURIRequest = nullptr;
    // Requests that end during the shutdown wait start nothing new: it would outlive the settings it reads.
    if (Ending() || !ContentWaitList)
        return;
    while (!ContentWaitList->empty()) {
        const std::string url = ContentWaitList->front();
        ContentWaitList->pop_front();
        Log("");
        TContentKind kind;
        if (url.find(YouTubeWatchPrefix) != std::string::npos)
            kind = TContentKind::YouTube;
        else if (url.find(NicoVideoInfoPrefix) != std::string::npos)
            kind = TContentKind::NicoVideo;
        else
            continue;
        Log("내용 받기 시작 "_cp + url);
        GetURIRequest = StartContentRequest(url, kind);
        return;
    }
}

bool TSiteResolver::CookieLaneBusy() const
{
    return m_cookiePassUnderWay || (WebBrowser && WebBrowser->Busy());
}

bool TSiteResolver::AddressesPending() const
{
    if (!m_queue)
        return false;
    if (GetURIRequest || m_cookiePassUnderWay || !m_parkedLogins.empty() || m_targetPromptsOpen > 0)
        return true;
    if ((ContentWaitList && !ContentWaitList->empty()) || (CookieWaitList && !CookieWaitList->empty()))
        return true;
    for (const auto& v : m_queue->Items)
        if (v->Status == StatusAnalysing || v->Status == StatusWaiting)
            return true;
    return false;
}

void TSiteResolver::BeginCookiePass(const TVideoData* Item)
{
    m_cookiePassUnderWay = true;
    m_cookiePassPageURL = Item ? Item->PageURL : std::string();
    m_cookiePassItem = Item;
    m_cookiePassID = Item ? Item->ID : std::string();
    m_idleNavigation = false;
    // The skip belongs to the pass-through of one pass; left over, it would swallow a step of this one.
    SkipNavigateComplete = false;
    RestartCookiePassLimit();
    // The service's cookie is not emptied here but replaced by the pass's first page: emptied, it would be
    // missing from the media-information requests and downloads that other items start meanwhile.
}

void TSiteResolver::EndCookiePassOf(const std::string& PageURL)
{
    if (m_cookiePassUnderWay && m_cookiePassPageURL == PageURL)
        NextCookieQueue();
}

void TSiteResolver::RestartCookiePassLimit()
{
    m_cookiePassTimer.Start(std::chrono::milliseconds(m_cookiePassTimeLimitMs));
}

void TSiteResolver::CookiePassTimedOut()
{
    if (!m_cookiePassUnderWay || Ending() || !m_queue)
        return;
    // A prompt of the browser's own handler (the save dialog, a question) waits for the user, not the service.
    if (m_browserHandlerDepth > 0) {
        RestartCookiePassLimit();
        return;
    }
    TVideoData* item = m_queue->FindByID(m_cookiePassID);
    if (item != m_cookiePassItem)
        item = nullptr;
    // Nothing of the abandoned navigation may reach the handlers while the failure is shown.
    LoginReturnURL.clear();
    DocCompleteItem = nullptr;
    if (WebBrowser)
        WebBrowser->Navigate2("about:blank", LaneNavigateFlags);
    if (item)
        CookieFailureEnd(item);
    else
        NextCookieQueue();
}

void TSiteResolver::StartCookiePass(TVideoData* Item)
{
    Log("");
    Log("쿠키 받기 시작 "_cp + Item->PageURL);
    Item->LoginStep = 1;
    Item->Status = StatusAnalysing;
    m_events.ItemChanged(Item);
    BeginCookiePass(Item);
    WebBrowser->Navigate2(Item->PageURL, LaneNavigateFlags);
}

void TSiteResolver::AddCookieQueue(TVideoData* Item)
{
    if (Ending())
        return;
    if (!WebBrowser)
        WebBrowserCreate();
    if (!CookieLaneBusy()) {
        StartCookiePass(Item);
        return;
    }
    Log("");
    Log("쿠키 받기 대기 "_cp + Item->PageURL);
    Log("");
    Item->Status = StatusWaiting;
    m_events.ItemChanged(Item);
    CookieWaitList->push_back(Item->PageURL);
}

void TSiteResolver::NextCookieQueue()
{
    LoginReturnURL.clear();
    DocCompleteItem = nullptr;
    m_cookiePassUnderWay = false;
    m_cookiePassPageURL.clear();
    m_cookiePassItem = nullptr;
    m_cookiePassID.clear();
    m_cookiePassTimer.Stop();
    if (Ending())
        return;
    if (StartParkedLogin())
        return;
    if (!WebBrowser)
        return;
    // Entries whose item the user deleted meanwhile are passed over, so the ones behind them do not wait for
    // a pass that nothing would start.
    while (CookieWaitList && !CookieWaitList->empty()) {
        const std::string s = CookieWaitList->front();
        CookieWaitList->pop_front();
        if (TVideoData* item = m_queue->FindByURL(s)) {
            StartCookiePass(item);
            return;
        }
    }
    m_idleNavigation = true;
    WebBrowser->Navigate2("about:blank", LaneNavigateFlags);
}

void TSiteResolver::StartDownload(TVideoData* Item)
{
    if (Ending())
        return;
    if (m_events.DownloadThreadExists()) {
        Log("내려받기 대기"_cp);
        Log("");
        Item->Status = StatusReady;
        m_events.ItemChanged(Item);
        return;
    }
    Log("");
    m_events.StartDownloadThread(Item);
}

// Request thread.
void TSiteResolver::OnStatusYouTubeGetURI(TAsyncReq* Sender, uint8_t Status)
{
    if (AppConfig)
        AddCookieLine(Sender, Status, AppConfig->YouTubeCookie);
}

// Request thread.
void TSiteResolver::OnStatusNicoVideoGetURI(TAsyncReq* Sender, uint8_t Status)
{
    if (AppConfig)
        AddCookieLine(Sender, Status, AppConfig->NicoVideoCookie);
}

bool TSiteResolver::ItemAlive(const TVideoData* Item, const std::string& ID) const
{
    return m_queue && m_queue->Holds(Item, ID);
}

void TSiteResolver::DeleteItem(TVideoData* Item)
{
    if (!Item || !m_queue)
        return;
    const std::string id = Item->ID;
    for (const auto& v : m_queue->Items) {
        if (v->ID != id)
            continue;
        m_events.ItemRemoving(v.get());
        if (DocCompleteItem == v.get())
            DocCompleteItem = nullptr;
    }
    m_queue->DeleteByID(id);
    m_events.ItemsRemoved();
}

void TSiteResolver::ReportContentHandlerError(
    const std::exception& E, const char* Tag, const std::string& URL, TVideoData* Item, const std::string& ID)
{
    const std::string t = std::string(E.what()) + "\r\nERROR(" + Tag + ")\r\n" + URL;
    MessageDlg(t, TMsgDlgType::mtError, mbOK);
    Log(t);
    // Whatever step failed, the item is not left half resolved.
    if (ItemAlive(Item, ID) && Item->Status != StatusDownloading && Item->Status != StatusReady)
        DeleteItem(Item);
}

void TSiteResolver::AdvanceContentLane(const char* Tag)
{
    try {
        NextContentQueue();
    } catch (const std::exception& e) {
        GetURIRequest = nullptr;
        Log(std::string(e.what()) + "\r\nERROR(" + Tag + ")");
    }
}

void TSiteResolver::ContentFailureEnd(TVideoData* Item)
{
    const std::string id = Item ? Item->ID : std::string();
    Log("내용 가져오지 못함"_cp);
    MessageDlg("내용 가져오지 못함"_cp, TMsgDlgType::mtError, mbOK);
    if (ItemAlive(Item, id))
        DeleteItem(Item);
}
