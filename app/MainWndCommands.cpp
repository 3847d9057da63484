// The simple commands of the window.

#include "app/MainWnd.h"
#include "app/Prompts.h"
#include "app/QtConvert.h"
#include "queue/UConfig.h"

#include <QDesktopServices>
#include <QUrl>

namespace {
const char* const SupportBoardURL = "http://jbbs.shitaraba.net/internet/8173/";
}

void TMainWnd::OpenByBrowser(const std::string& URL)
{
    // An empty address opens nothing. Other text goes through fromUserInput, which also accepts
    // text without a scheme.
    if (URL.empty())
        return;
    QDesktopServices::openUrl(QUrl::fromUserInput(ToQString(URL)));
}

void TMainWnd::ActionExitExecute()
{
    close();
}

void TMainWnd::ActionHelpExecute()
{
    // AppDir is joined to the file name directly, so it must already end with a separator.
    QDesktopServices::openUrl(QUrl::fromLocalFile(ToQString(AppConfig->AppDir + "help.txt")));
}

void TMainWnd::ActionOpenTandryBBSExecute()
{
    OpenByBrowser(SupportBoardURL);
}

bool TMainWnd::ProxyInForce()
{
    return AppConfig->UseProxy && !AppConfig->ProxyServer.empty();
}

void TMainWnd::ApplyChangedSettings(bool ProxyWasInForce)
{
    // Nothing is applied or saved unless the settings were marked modified.
    if (!AppConfig->Modified)
        return;
    // The proxy is set again whenever one is in force, even if unchanged. It is cleared only when
    // it was in force before and no longer is, for example after UseProxy was switched off or the
    // server name was emptied.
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
