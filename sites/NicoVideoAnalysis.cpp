// NicoVideo: the watch page's title and movie type, and the media-information reply.

#include "net/UAsync.h"
#include "platform/browser/Browser.h"
#include "platform/prompts/Prompts.h"
#include "platform/text/Ascii.h"
#include "platform/text/CodePage.h"
#include "queue/UQueue.h"
#include "sites/NicoVideoPage.h"
#include "sites/SiteResolver.h"
#include "support/StrSub.h"

#include <exception>

using namespace platform::literals;

namespace {

const char* const RestrictedText = "접근 규제에 유효한 데이터를 가져오지 못했습니다.";

bool EndsWithLow(const std::string& url)
{
    // Compares the last three characters, ignoring case; shorter addresses give false.
    return url.size() >= 3 && platform::AsciiEqualNoCase(std::string_view(url).substr(url.size() - 3), "low");
}

} // namespace

void TSiteResolver::WebBrowserDocumentComplete(const std::string& URL)
{
    // Runs only for an item NicoVideoSuccessEnd handed over; the slot is emptied first so later
    // completions do nothing.
    if (!DocCompleteItem)
        return;
    TVideoData* item = DocCompleteItem;
    DocCompleteItem = nullptr;
    const std::string pageURL = item->PageURL;
    // Read before ClearPage wipes the document; without a browser the page reads as ''.
    const std::string html = WebBrowser ? platform::Utf8ToCodePage(WebBrowser->DocumentElementInnerHTML()) : "";
    ClearPage();

    const TNicoVideoPage page = ReadNicoVideoPage(html, RegExp);
    if (!page.TitleError.empty()) {
        Log(page.TitleError);
        Log("제목 분석 못함"_cp);
    } else if (page.TitleFound) {
        item->FileName = page.Title;
        Log("제목:"_cp + item->FileName);
    }
    if (!page.MovieTypeError.empty()) {
        Log(page.MovieTypeError);
        Log("movie_type의 분석에 실패했습니다"_cp);
    }
    // A movie type of mp4 gives ".mp4"; when none is found the extension is ".flv".
    const std::string ext = page.MovieType.empty() ? ".flv" : "." + page.MovieType;

    const TTargetOutcome outcome = ChooseTarget(item, SiteNicoVideo, ext);
    if (outcome == TTargetOutcome::Cancelled) {
        // The item is gone; the watch pages parked behind it must not wait for a pass that nothing ends.
        EndCookiePassOf(pageURL);
        return;
    }
    // Assigning InfoURL files it in the queue's address index, so the reply handler can find the
    // item by its request address.
    item->InfoURL = NicoVideoInfoURL(item->ID);
    Log("");
    AddContentQueue(item->InfoURL, TContentKind::NicoVideo);
    EndCookiePassOf(pageURL);
    if (outcome == TTargetOutcome::Automatic)
        m_events.ItemsChanged();
}

void TSiteResolver::OnDoneNicoVideoGetURI(TAsyncReq* Sender)
{
    // Replies from any request but the current one are ignored.
    if (!Sender || Sender != GetURIRequest)
        return;
    TVideoData* item = nullptr;
    std::string id;
    try {
        Log("[nicovideo(OnDoneNicoVideoGetURI)]" + Sender->HTTP->ResponseText());
        item = m_queue->FindByURL(Sender->URL);
        if (item) {
            id = item->ID;
            const int code = Sender->HTTP->ResponseCode();
            // A 200 reply is read, 302 means a login is needed, and any other code fails the item.
            if (code == 200) {
                Log("내용 분석 시작"_cp);
                const TNicoVideoInfo info = ReadNicoVideoInfo(GetURIRequest->Content);
                if (info.HasURL) {
                    item->MediaURL = info.MediaURL;
                    // A media address ending in low switches the file name's .mp4 to .flv.
                    if (EndsWithLow(item->MediaURL))
                        item->FileName = ReplaceString(item->FileName, ".mp4", ".flv", false);
                }
                Log("URL:" + item->MediaURL);
                Log("내용 분석됨"_cp);
                if (info.Restricted) {
                    const std::string restricted = platform::Utf8ToCodePage(RestrictedText);
                    Log(restricted);
                    MessageDlg(restricted, TMsgDlgType::mtError, mbOK);
                    // The message is modal; the item is deleted only if it is still queued.
                    if (ItemAlive(item, id))
                        DeleteItem(item);
                } else if (!item->MediaURL.empty()) {
                    StartDownload(item);
                } else {
                    // A reply with no media address also sends the item to login.
                    NicoVideoLogin(item);
                }
            } else if (code == 302) {
                NicoVideoLogin(item);
            } else {
                ContentFailureEnd(item);
            }
        }
    } catch (const std::exception& e) {
        ReportContentHandlerError(e, "OnDoneNicoVideoGetURI", Sender->URL, item, id);
    }
    // Runs after every handled reply, including one that threw.
    AdvanceContentLane("OnDoneNicoVideoGetURI");
}
