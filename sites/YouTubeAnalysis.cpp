// The completion of a YouTube watch-page request: title, format map, target and media address.

#include "net/UAsync.h"
#include "platform/prompts/Prompts.h"
#include "platform/text/CodePage.h"
#include "queue/UConfig.h"
#include "queue/UQueue.h"
#include "sites/PageText.h"
#include "sites/SiteResolver.h"
#include "sites/YouTubePage.h"

#include <exception>
#include <string>

using namespace platform::literals;

void TSiteResolver::OnDoneYouTubeGetURI(TAsyncReq* Sender)
{
    if (!Sender || Sender != GetURIRequest)
        return;
    TVideoData* item = nullptr;
    std::string id;
    try {
        Log("[YouTube(OnDoneYouTubeGetURI)]" + Sender->HTTP->ResponseText());
        item = m_queue->FindByURL(Sender->URL);
        if (item) {
            id = item->ID;
            const int code = Sender->HTTP->ResponseCode();
            if (code == 302 || code == 303) {
                YouTubeLogin(item);
            } else if (code != 200) {
                ContentFailureEnd(item);
            } else {
                Log("내용 분석 시작"_cp);
                item->FileName.clear();
                const TYouTubePage page = ReadYouTubePage(GetURIRequest->Content, RegExp);
                if (page.Error != TYouTubePage::TError::None) {
                    MessageDlg(page.ErrorText, TMsgDlgType::mtError, mbOK);
                    Log(page.ErrorText);
                    Log(page.Error == TYouTubePage::TError::Title ? "제목 분석 못함"_cp
                                                                  : "fmt_map의 분석에 실패했습니다"_cp);
                }
                if (ItemAlive(item, id)) {
                    item->FileName = page.Title;
                    Log("제목:"_cp + item->FileName);
                    Log("내용 분석됨"_cp);
                    if (page.FormatMap.empty() && item->FileName.empty()) {
                        YouTubeLogin(item);
                    } else {
                        const std::string ext = YouTubeExtension(AppConfig->YouTubeDownloadType);
                        // The dialog runs the event loop: the item may be gone when it returns.
                        if (ChooseTarget(item, SiteYouTube, ext) != TTargetOutcome::Cancelled && ItemAlive(item, id)) {
                            SelectFormat(item, page.FormatMap);
                            // An empty address would start a download that cannot succeed, or none at all.
                            if (item->MediaURL.empty())
                                ContentFailureEnd(item);
                            else
                                StartDownload(item);
                        }
                    }
                }
            }
        }
    } catch (const std::exception& e) {
        ReportContentHandlerError(e, "OnDoneYouTubeGetURI", Sender->URL, item, id);
    }
    AdvanceContentLane("OnDoneYouTubeGetURI");
}

void TSiteResolver::SelectFormat(TVideoData* Item, const std::string& FormatMap)
{
    for (const int code : YouTubeFormatCodes(AppConfig->YouTubeDownloadType)) {
        const std::string digits = std::to_string(code);
        if (FormatMap.find(digits + "|") == std::string::npos)
            continue;
        const std::string pattern = digits + R"(\|([^,]+))";
        const std::string found = FirstMatch(RegExp, pattern.c_str(), platform::CodePageToUtf8(FormatMap));
        if (!found.empty())
            Item->MediaURL = platform::Utf8ToCodePage(RegExp.Replace(found, "$1"));
        return;
    }
}
