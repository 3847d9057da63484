// The simple commands of the window.

#include "app/qt/DesktopOpen.h"
#include "app/qt/Prompts.h"
#include "app/qt/QtConvert.h"
#include "app/shell/MakerSite.h"
#include "app/window/MainWnd.h"
#include "dialogs/BugReport.h"
#include "dialogs/SysInfo.h"
#include "dialogs/UIConfig.h"
#include "dialogs/VersionInfo.h"
#include "platform/text/CodePage.h"
#include "queue/UConfig.h"

#include <QLabel>
#include <QUrl>

#include <filesystem>
#include <system_error>

using namespace platform::literals;

// An empty address returns before anything is logged or handed to the desktop.
void TMainWnd::OpenByBrowser(const std::string& URL)
{
    if (URL.empty())
        return;
    // QUrl::fromUserInput turns a bare host such as "example.com" into a full http address. When
    // opening fails, the callback logs the address and the reason on separate lines.
    OpenOnDesktop(QUrl::fromUserInput(ToQString(URL)), this,
        [this, URL](const std::string& why) { Log("주소를 열지 못했습니다: "_cp + URL + "\r\n" + why); });
}

std::string TMainWnd::HomePageURL() const
{
    return MakerSite::HomePageURL();
}

std::string TMainWnd::SupportBoardURL() const
{
    return MakerSite::SupportBoardURL;
}

void TMainWnd::ActionExitExecute()
{
    close();
}

void TMainWnd::ActionHelpExecute()
{
    // AppDir is joined straight to the file name, so it must already end with a path separator.
    const std::string help = AppConfig->AppDir + "help.txt";
    // The path's own bytes: a program folder whose name the code page cannot show is still found.
    OpenFileOnDesktop(help, this, [this, help](const std::string& why) {
        // A missing file goes unreported; one that is there and does not open is told, with where it is.
        std::error_code ec;
        if (std::filesystem::exists(help, ec))
            Log("도움말 파일을 열지 못했습니다: "_cp + help + "\r\n" + why);
    });
}

void TMainWnd::ActionOpenTandryBBSExecute()
{
    OpenByBrowser(SupportBoardURL());
}

bool TMainWnd::ProxyInForce()
{
    return AppConfig->UseProxy && !AppConfig->ProxyServer.empty();
}

// ProxyWasInForce is the state read before the settings dialog opened. After a change, a
// configured proxy is always set on the session. The session proxy is cleared only when a proxy
// had been in force, so a session that never had one is not touched.
void TMainWnd::ApplyChangedSettings(bool ProxyWasInForce)
{
    if (!AppConfig->Modified)
        return;
    // The address is written as server, colon, port: server "proxy" with port 8080 gives
    // "proxy:8080".
    if (ProxyInForce())
        SetSessionProxy(AppConfig->ProxyServer + ":" + std::to_string(AppConfig->ProxyPort));
    else if (ProxyWasInForce)
        ClearSessionProxy();
    try {
        AppConfig->Save();
        AppConfig->Modified = false;
    } catch (const std::exception& e) {
        // Modified stays set, so the next save tries again.
        ShowMessage(std::string(e.what()) + "\r\nERROR(ActionSettingExecute)");
    }
}

void TMainWnd::ActionSettingExecute()
{
    // This is read before the dialog can change the settings, so a proxy switched off in the
    // dialog is told apart from one that was never on.
    const bool proxyWasInForce = ProxyInForce();
    {
        // The dialog is destroyed at the closing brace, before the changes are applied.
        TUIConfig dialog(this);
        ShowModal(dialog);
    }
    ApplyChangedSettings(proxyWasInForce);
}

void TMainWnd::ActionVersionExecute()
{
    TVersionInfo about(this);
    about.LabelVersion->setText(ToQString("VumbleDownloader Version 1.32 (" + GetAppFileVersion() + ")"));
    about.LabelURI->setText(ToQString(HomePageURL()));
    about.LabelNotice1->setText(QStringLiteral("이 프로그램은 무료로 쓸 수 있습니다."));
    about.LabelNotice2->setText(QStringLiteral("프로그램을 써서 생긴 일에 대해 만든이는 책임지지 않습니다."));
    ShowModal(about);
}

void TMainWnd::ActionBugReportExecute()
{
    TBugReport report(this);
    ShowModal(report);
}
