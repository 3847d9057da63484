// The user's roads for an address: clipboard watching, drops on the window and the URL input box.

#include "app/qt/Prompts.h"
#include "app/qt/QtConvert.h"
#include "app/widgets/DropTextTarget.h"
#include "app/window/Globals.h"
#include "app/window/MainWnd.h"
#include "dialogs/InputDlg.h"
#include "platform/text/CodePage.h"
#include "queue/UConfig.h"
#include "sites/SiteHosts.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>

#include <exception>

using namespace platform::literals;

namespace {

std::string ClipboardText()
{
    // Without a clipboard the text is empty, which every caller treats as no address.
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? FromQString(clipboard->text()) : std::string();
}

// Blanks and control characters off both ends.
std::string TrimBelow33(const std::string& s)
{
    size_t begin = 0;
    size_t end = s.size();
    while (begin < end && static_cast<unsigned char>(s[begin]) < 33)
        ++begin;
    while (end > begin && static_cast<unsigned char>(s[end - 1]) < 33)
        --end;
    return s.substr(begin, end - begin);
}

} // namespace

void TMainWnd::CreateDropTarget()
{
    DropTextTarget = new TDropTextTarget(this);
    DropTextTarget->OnDrop = [this] { DropTextTargetDrop(); };
}

bool TMainWnd::IsVideoURL(const std::string& Text)
{
    // The text is converted from the code page to UTF-8 before matching. Patterns are tried in
    // order and the first match returns true. The shared RegExp has its pattern overwritten on
    // each try.
    const std::string text = platform::CodePageToUtf8(Text);
    for (const std::string& pattern : VideoURLPatterns) {
        RegExp.Pattern = pattern;
        if (RegExp.Test(text))
            return true;
    }
    return false;
}

void TMainWnd::ActionCBChainExecute()
{
    // The setting flips only while the window is visible. Otherwise the stored setting is simply
    // applied, as when the window is being made.
    if (isVisible()) {
        AppConfig->CBChain = !AppConfig->CBChain;
        AppConfig->Modified = true;
    }
    if (AppConfig->CBChain)
        StartClipboardWatch();
    else
        LeaveClipboardWatch();
    ActionCBChain->setChecked(AppConfig->CBChain);
}

void TMainWnd::StartClipboardWatch()
{
    // Joined twice, the window would take every change twice.
    LeaveClipboardWatch();
    // If no clipboard exists, the watch handle stays empty from LeaveClipboardWatch. That leads to
    // the message below and the setting being switched off.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        m_clipboardWatch = connect(clipboard, &QClipboard::dataChanged, this, [this] { WMDrawClipboard(); });
    if (m_clipboardWatch)
        return;
    ShowMessage("클립보드를 감시하지 못했습니다."_cp);
    Log("클립보드 감시 못함"_cp);
    AppConfig->CBChain = false;
    ActionCBChain->setChecked(false);
}

void TMainWnd::LeaveClipboardWatch()
{
    if (m_clipboardWatch)
        disconnect(m_clipboardWatch);
    // The handle is reset, so a later test of m_clipboardWatch reads false.
    m_clipboardWatch = {};
}

void TMainWnd::WMDrawClipboard()
{
    // This tests the action's mark, not the setting, so a watch turned off by
    // StartClipboardWatch's failure also stops here.
    if (!ActionCBChain->isChecked())
        return;
    const std::string text = ClipboardText();
    try {
        if (IsVideoURL(text)) {
            Log("Clipboard:" + text);
            SiteResolver.SetURI(text);
        }
    } catch (const std::exception& e) {
        Log(std::string(e.what()) + "\r\nERROR(WMDrawClipboard)");
    }
}

void TMainWnd::DropTextTargetDrop()
{
    raise();
    activateWindow();
    const std::string url = DropTextTarget->URL;
    if (url.empty())
        return;
    // An empty log line separates each drop from the lines before it.
    Log("");
    Log("DropURL:" + url);
    try {
        if (IsVideoURL(url))
            SiteResolver.SetURI(url);
    } catch (const std::exception& e) {
        Log(std::string(e.what()) + "\r\nERROR(DropTextTargetDrop)");
    }
}

std::string TMainWnd::InputURL()
{
    // The dialog is made on first use and then reused, so it keeps its window between calls.
    if (!InputDlg)
        InputDlg = new TInputDlg(this);
    InputDlg->setWindowTitle(QStringLiteral("URL을 입력해 주십시오"));
    std::string text = ClipboardText();
    // The box is prefilled only with clipboard text that matches an address pattern.
    if (!text.empty() && !IsVideoURL(text))
        text.clear();
    InputDlg->Edit->setText(ToQString(text));
    // A cancelled dialog returns "$$$", so callers can tell it apart from an accepted empty box,
    // which returns "".
    if (ShowModal(*InputDlg) != InputDlgAccepted)
        return "$$$";
    return TrimBelow33(FromQString(InputDlg->Edit->text()));
}

void TMainWnd::ActionOpenNewExecute()
{
    // A queue tick between the box's end and SetURI must not end the program over the address.
    m_addressBeingEntered = true;
    try {
        const std::string url = InputURL();
        // An empty address, the cancel marker, or text matching no pattern is dropped without a
        // log line.
        if (!url.empty() && url != "$$$" && IsVideoURL(url))
            SiteResolver.SetURI(url);
    } catch (const std::exception& e) {
        Log(std::string(e.what()) + "\r\nERROR(ActionOpenNewExecute)");
    }
    // The flag is cleared after the try, so it is also cleared when a std::exception was caught.
    m_addressBeingEntered = false;
}
