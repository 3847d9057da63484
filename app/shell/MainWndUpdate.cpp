// The update check: the maker's version file, asked for on demand and at most once a day at start-up.

#include "app/qt/Prompts.h"
#include "app/qt/QtConvert.h"
#include "app/shell/MakerSite.h"
#include "app/shell/ShortDate.h"
#include "app/shell/UpdateCheck.h"
#include "app/window/Globals.h"
#include "app/window/MainWnd.h"
#include "dialogs/UpdateDlg.h"
#include "net/UAsync.h"
#include "platform/kernel/EndSignals.h"
#include "platform/text/CodePage.h"
#include "queue/UConfig.h"
#include "support/StrSub.h"

#include <QCheckBox>
#include <QDate>
#include <QLabel>

#include <exception>

using namespace platform::literals;

void TMainWnd::ActionCheckUpdateExecute()
{
    UpdateCheckIsAutomatic = false;
    StartUpdateCheck();
}

void TMainWnd::ActionCheckUpdateOnStartUpExecute()
{
    UpdateCheckIsAutomatic = true;
    if (!AppConfig->LastUpdateCheckTime.empty()) {
        try {
            if (StrToDate(AppConfig->LastUpdateCheckTime) == QDate::currentDate())
                return;
        } catch (const EConvertError& e) {
            ShowMessage(e.what());
            Log(e.what());
            AppConfig->LastUpdateCheckTime.clear();
        }
    }
    StartUpdateCheck();
}

void TMainWnd::StartUpdateCheck()
{
    AppConfig->LastUpdateCheckTime = DateToStr(QDate::currentDate());
    AppConfig->Modified = true;
    Log("업데이트 확인 시작"_cp);
    // A check still in flight is forgotten: its completion no longer matches.
    UpdateCheckRequest = AsyncManager->Request(
        MakerSite::VersionFileURL(), "", [this](TAsyncReq* Sender) { OnDoneCheckUpdate(Sender); },
        [this](TAsyncReq* Sender, uint8_t Status) { OnStatusCheckUpdate(Sender, Status); }, 0, 0, amGet);
}

// Request thread: touches only the request's own client.
void TMainWnd::OnStatusCheckUpdate(TAsyncReq* Sender, uint8_t Status)
{
    if (Status != ReqStarted || !Sender)
        return;
    Sender->HTTP->Request.UserAgent = UpdateCheckUserAgent;
    Sender->HTTP->HandleRedirects = true;
    Sender->HTTP->RedirectMaximum = 2;
}

void TMainWnd::SwitchOffAutomaticUpdateCheck(const std::string& Box)
{
    Log("자동 업데이트 확인 기능을 해제했습니다."_cp);
    MessageDlg(Box, TMsgDlgType::mtInformation, mbOK);
    AppConfig->UpdateCheck = false;
    AppConfig->LastUpdateCheckTime.clear();
    AppConfig->UpdateCheckFailedCount = 0;
}

void TMainWnd::OnDoneCheckUpdate(TAsyncReq* Sender)
{
    if (!Sender || Sender != UpdateCheckRequest)
        return;
    // The program's end cancelled it: no answer came, but nothing failed either.
    if (platform::ProgramEndBegun()) {
        UpdateCheckRequest = nullptr;
        return;
    }
    Log("[VumbleDownloader 공식사이트]"_cp + Sender->HTTP->ResponseText());

    if (Sender->HTTP->ResponseCode() != 200) {
        if (UpdateCheckIsAutomatic) {
            ++AppConfig->UpdateCheckFailedCount;
            if (AppConfig->UpdateCheckFailedCount > 29)
                SwitchOffAutomaticUpdateCheck("업데이트 정보를 30번 연속으로 가져오지 못했습니다.\r\n"_cp
                                              "자동 업데이트 확인 기능을 해제했습니다."_cp);
        }
        Log("버전 정보를 가져올 수 없습니다.\r\n"_cp);
    } else {
        const std::string body = Sender->Content;
        // A version file saved with a final line end means the same as one without.
        const std::string version = WithoutFinalLineEnds(body);
        if (version == "END") {
            AppConfig->UpdateCheck = false;
            Log("업데이트 확인 서비스는 종료되었습니다."_cp);
            UpdateCheckRequest = nullptr;
            return;
        }
        // Every text compares: what is no whole number counts as 0 (9999 for the running version).
        const bool newer = IsNewerVersion(CurrentVersionText, version);
        // A version file that could be compared ends a run of failures.
        AppConfig->UpdateCheckFailedCount = 0;
        if (newer) {
            Log("새로운 버전이 나왔습니다."_cp);
            Log("업데이트 확인 끝\r\n"_cp);
            TUpdateDlg notice(this);
            notice.VersionLabel->setText(
                QStringLiteral("Version 1.32 ") + QChar(0x2192) + QStringLiteral(" Version ") + ToQString(body));
            notice.CheckBoxOptUpdateCheck->setChecked(!AppConfig->UpdateCheck);
            ShowModal(notice);
        } else {
            Log("최신 버전을 사용하고 있습니다."_cp);
            Log("업데이트 확인 끝\r\n"_cp);
            if (!UpdateCheckIsAutomatic)
                MessageDlg("최신 버전을 사용하고 있습니다."_cp, TMsgDlgType::mtInformation, mbOK);
        }
    }

    // A check started while the notice or a box was open is the one in flight now.
    if (UpdateCheckRequest == Sender)
        UpdateCheckRequest = nullptr;
    if (AppConfig->Modified) {
        try {
            AppConfig->Save();
        } catch (const std::exception& e) {
            Log(std::string(e.what()) + "\r\nERROR(OnDoneCheckUpdate)");
        }
    }
}
