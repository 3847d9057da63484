// The intake routine and the two lanes through which all page work runs, one job each at a time.

#include "app/Globals.h"
#include "app/HogeListView.h"
#include "app/MainWnd.h"
#include "net/UAsync.h"
#include "net/UDownload.h"
#include "platform/browser/Browser.h"
#include "platform/prompts/Prompts.h"
#include "platform/text/CodePage.h"
#include "queue/UConfig.h"
#include "queue/UQueue.h"
#include "sites/SiteHosts.h"

#include <QAction>

#include <chrono>
#include <memory>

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

void TMainWnd::SetURI(const std::string& URL)
{
    // The re-fetch command passes an item's own PageURL, which this routine rewrites.
    const std::string url = URL;
    if (url.empty())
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

        TVideoData* item = QueueList->FindByID(id);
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
            if (fresh) {
                QueueList->Add(std::move(fresh));
                ListView->SetDataList(QueueList->Items);
            }
            Log("");
            item->Status = GetURIRequest ? StatusWaiting : StatusAnalysing;
            RepaintItem(item);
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
        if (fresh) {
            QueueList->Add(std::move(fresh));
            ListView->SetDataList(QueueList->Items);
        }
        AddCookieQueue(item);
    } catch (const std::exception& e) {
        const std::string t
            = std::string(e.what()) + "\r\nERROR(SetURI)\r\n" + url + "\r\n" + platform::Utf8ToCodePage(RegExp.Pattern);
        MessageDlg(t, TMsgDlgType::mtError, mbOK);
        Log("");
        Log(t);
    }
}

TAsyncReq* TMainWnd::StartContentRequest(const std::string& URL, TContentKind Kind)
{
    if (Kind == TContentKind::YouTube)
        return AsyncManager->Request(
            URL, "", [this](TAsyncReq* Sender) { OnDoneYouTubeGetURI(Sender); },
            [this](TAsyncReq* Sender, uint8_t Status) { OnStatusYouTubeGetURI(Sender, Status); }, 0, 0, amGet);
    return AsyncManager->Request(
        URL, "", [this](TAsyncReq* Sender) { OnDoneNicoVideoGetURI(Sender); },
        [this](TAsyncReq* Sender, uint8_t Status) { OnStatusNicoVideoGetURI(Sender, Status); }, 0, 0, amGet);
}

void TMainWnd::AddContentQueue(const std::string& URL, TContentKind Kind)
{
    if (GetURIRequest) {
        Log("내용 받기 대기 " + URL);
        Log("");
        ContentWaitList->push_back(URL);
        return;
    }
    Log("내용 받기 시작 " + URL);
    GetURIRequest = StartContentRequest(URL, Kind);
}

void TMainWnd::NextContentQueue()
{
    GetURIRequest = nullptr;
    // Requests that end during the shutdown wait start nothing new: it would outlive the settings it reads.
    if (m_destroyed || !ContentWaitList)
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
        Log("내용 받기 시작 " + url);
        GetURIRequest = StartContentRequest(url, kind);
        return;
    }
}

bool TMainWnd::CookieLaneBusy() const
{
    return m_cookiePassUnderWay || (WebBrowser && WebBrowser->Busy());
}

void TMainWnd::BeginCookiePass(const TVideoData* Item)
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

void TMainWnd::EndCookiePassOf(const std::string& PageURL)
{
    if (m_cookiePassUnderWay && m_cookiePassPageURL == PageURL)
        NextCookieQueue();
}

void TMainWnd::RestartCookiePassLimit()
{
    m_cookiePassTimer.Start(std::chrono::milliseconds(m_cookiePassTimeLimitMs));
}

void TMainWnd::CookiePassTimedOut()
{
    if (!m_cookiePassUnderWay || m_destroyed || !QueueList)
        return;
    // A prompt of the browser's own handler (the save dialog, a question) waits for the user, not the service.
    if (m_browserHandlerDepth > 0) {
        RestartCookiePassLimit();
        return;
    }
    TVideoData* item = QueueList->FindByID(m_cookiePassID);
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

void TMainWnd::StartCookiePass(TVideoData* Item)
{
    Log("");
    Log("쿠키 받기 시작 " + Item->PageURL);
    Item->LoginStep = 1;
    Item->Status = StatusAnalysing;
    RepaintItem(Item);
    BeginCookiePass(Item);
    WebBrowser->Navigate2(Item->PageURL, LaneNavigateFlags);
}

void TMainWnd::AddCookieQueue(TVideoData* Item)
{
    if (!WebBrowser)
        WebBrowserCreate();
    if (!CookieLaneBusy()) {
        StartCookiePass(Item);
        return;
    }
    Log("");
    Log("쿠키 받기 대기 " + Item->PageURL);
    Log("");
    Item->Status = StatusWaiting;
    RepaintItem(Item);
    CookieWaitList->push_back(Item->PageURL);
}

void TMainWnd::NextCookieQueue()
{
    LoginReturnURL.clear();
    DocCompleteItem = nullptr;
    m_cookiePassUnderWay = false;
    m_cookiePassPageURL.clear();
    m_cookiePassItem = nullptr;
    m_cookiePassID.clear();
    m_cookiePassTimer.Stop();
    if (m_destroyed)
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
        if (TVideoData* item = QueueList->FindByURL(s)) {
            StartCookiePass(item);
            return;
        }
    }
    m_idleNavigation = true;
    WebBrowser->Navigate2("about:blank", LaneNavigateFlags);
}

void TMainWnd::StartDownload(TVideoData* Item)
{
    if (DownloadThread) {
        Log("내려받기 대기");
        Log("");
        Item->Status = StatusReady;
        RepaintItem(Item);
        return;
    }
    Log("");
    DownloadThread = std::make_unique<TDownloadThread>(true);
    DownloadThread->SetVideo(Item);
    DownloadThread->Start();
    ActionRestart->setEnabled(false);
    ActionStop->setEnabled(true);
}

// Request thread.
void TMainWnd::OnStatusYouTubeGetURI(TAsyncReq* Sender, uint8_t Status)
{
    if (AppConfig)
        AddCookieLine(Sender, Status, AppConfig->YouTubeCookie);
}

// Request thread.
void TMainWnd::OnStatusNicoVideoGetURI(TAsyncReq* Sender, uint8_t Status)
{
    if (AppConfig)
        AddCookieLine(Sender, Status, AppConfig->NicoVideoCookie);
}

bool TMainWnd::ItemAlive(const TVideoData* Item, const std::string& ID)
{
    return QueueList && QueueList->Holds(Item, ID);
}

void TMainWnd::DeleteItem(TVideoData* Item)
{
    if (!Item || !QueueList)
        return;
    const std::string id = Item->ID;
    for (const auto& v : QueueList->Items) {
        if (v->ID != id)
            continue;
        if (DownloadThread)
            DownloadThread->ReleaseVideo(v.get());
        if (DocCompleteItem == v.get())
            DocCompleteItem = nullptr;
    }
    QueueList->DeleteByID(id);
    ListView->SetDataList(QueueList->Items);
}

void TMainWnd::ReportContentHandlerError(
    const std::exception& E, const char* Tag, const std::string& URL, TVideoData* Item, const std::string& ID)
{
    const std::string t = std::string(E.what()) + "\r\nERROR(" + Tag + ")\r\n" + URL;
    MessageDlg(t, TMsgDlgType::mtError, mbOK);
    Log(t);
    // Whatever step failed, the item is not left half resolved.
    if (ItemAlive(Item, ID) && Item->Status != StatusDownloading && Item->Status != StatusReady)
        DeleteItem(Item);
}

void TMainWnd::AdvanceContentLane(const char* Tag)
{
    try {
        NextContentQueue();
    } catch (const std::exception& e) {
        GetURIRequest = nullptr;
        Log(std::string(e.what()) + "\r\nERROR(" + Tag + ")");
    }
}

void TMainWnd::ContentFailureEnd(TVideoData* Item)
{
    const std::string id = Item ? Item->ID : std::string();
    Log("내용 가져오지 못함");
    MessageDlg("내용 가져오지 못함", TMsgDlgType::mtError, mbOK);
    if (ItemAlive(Item, id))
        DeleteItem(Item);
}
