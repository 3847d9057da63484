// The application shell around the window: the hand-over from a second start, the tray icon with its menu
// and the minimise to the tray, and the wiring of the display, skin and context-menu commands.

#include "app/qt/Prompts.h"
#include "app/qt/QtConvert.h"
#include "app/shell/KvTrayIcon.h"
#include "app/window/Globals.h"
#include "app/window/MainWnd.h"
#include "platform/text/CodePage.h"
#include "queue/UConfig.h"
#include "queue/UQueue.h"
#include "sites/SiteHosts.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDockWidget>
#include <QEvent>
#include <QMenu>

#include <cstring>
#include <exception>

namespace {

// Calls `handler` for the events of one kind that reach `watched`; the handler says whether to stop them.
class TEventHook final : public QObject {
public:
    TEventHook(QObject* watched, QEvent::Type type, std::function<bool(QEvent*)> handler)
        : QObject(watched)
        , m_type(type)
        , m_handler(std::move(handler))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        return watched == parent() && event->type() == m_type && m_handler(event);
    }

private:
    QEvent::Type m_type;
    std::function<bool(QEvent*)> m_handler;
};

// Lines end at CR LF, CR or LF; a line break at the end adds no empty line.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

} // namespace

void TMainWnd::CreateShellComponents()
{
    PopupTaskTray = new QMenu(this);
    PopupTaskTray->setObjectName(QStringLiteral("PopupTaskTray"));
    PopupTaskTrayRestore = PopupTaskTray->addAction(QStringLiteral("원래 크기로 복원(&R)"));
    PopupTaskTrayRestore->setObjectName(QStringLiteral("PopupTaskTrayRestore"));
    PopupTaskTray->addSeparator();
    PopupTaskTrayClose = PopupTaskTray->addAction(QStringLiteral("프로그램 끝내기(&X)"));
    PopupTaskTrayClose->setObjectName(QStringLiteral("PopupTaskTrayClose"));
    connect(PopupTaskTrayRestore, &QAction::triggered, this, [this] { PopupTaskTrayRestoreClick(); });
    connect(PopupTaskTrayClose, &QAction::triggered, this, [this] { PopupTaskTrayCloseClick(); });

    TrayIcon = new TKvTrayIcon(this);
    TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    TrayIcon->PopupMenu = PopupTaskTray;
    TrayIcon->OnMouseUp = [this](TKvTrayIcon* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
        TrayIconMouseUp(Sender, Button, Shift, X, Y);
    };

    new TEventHook(this, QEvent::WindowStateChange, [this](QEvent*) {
        if (isMinimized())
            ApplicationEventsMinimize();
        return false;
    });
    new TEventHook(SpTBXDockablePanelLog, QEvent::Close, [this](QEvent* event) {
        bool canClose = true;
        SpTBXDockablePanelLogCloseQuery(canClose);
        if (!canClose)
            event->ignore();
        return !canClose;
    });

    SpTBXSkinGroupItem1 = new QActionGroup(this);
    SpTBXSkinGroupItem1->setObjectName(QStringLiteral("SpTBXSkinGroupItem1"));
    SpTBXSkinGroupItem1->setExclusive(true);
    SkinManager.OnSkinChange = [this](const TSkin& Skin) {
        setStyleSheet(Skin.StyleSheet);
        for (QAction* item : SpTBXSkinGroupItem1->actions())
            item->setChecked(item->data().toString() == ToQString(Skin.Name));
    };
    RebuildSkinMenu();

    connect(ActionStayOnTop, &QAction::triggered, this, [this] { ActionStayOnTopExecute(); });
    connect(ActionToggleMenuBar, &QAction::triggered, this, [this] { ActionToggleMenuBarExecute(); });
    connect(ActionToolBarFixed, &QAction::triggered, this, [this] { ActionToolBarFixedExecute(); });
    connect(ActionToggleLogPanel, &QAction::triggered, this, [this] { ActionToggleLogPanelExecute(); });
    connect(ActionToggleToolBar, &QAction::triggered, this, [this] { ActionToggleToolBarExecute(); });
    connect(ActionAddReg, &QAction::triggered, this, [this] { ActionAddRegExecute(); });
    connect(ActionDelReg, &QAction::triggered, this, [this] { ActionDelRegExecute(); });
}

void TMainWnd::CreateInstanceWnd()
{
    MainWndHandle = platform::CreateThreadWindow(
        "TMainWnd", "VumbleDownloader",
        [this](HWND, UINT Msg, WPARAM, LPARAM lParam) -> LRESULT {
            if (Msg == WM_COPYDATA)
                WMCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
            return 0;
        },
        [this] {
            raise();
            activateWindow();
        });
}

void TMainWnd::DestroyInstanceWnd()
{
    if (MainWndHandle)
        platform::DestroyThreadWindow(MainWndHandle);
    MainWndHandle = nullptr;
}

void TMainWnd::WMCopyData(const COPYDATASTRUCT* Message)
{
    std::string text;
    if (Message && Message->lpData && Message->cbData) {
        const char* data = static_cast<const char*>(Message->lpData);
        text.assign(data, strnlen(data, Message->cbData));
    }
    std::string line;
    try {
        for (const std::string& l : SplitLines(text)) {
            line = l;
            const std::string utf8 = platform::CodePageToUtf8(line);
            for (size_t i = 0; i < VideoURLPatterns.size(); ++i) {
                RegExp.Pattern = VideoURLPatterns[i];
                if (!RegExp.Test(utf8))
                    continue;
                const std::string id = platform::Utf8ToCodePage(RegExp.Replace(utf8, i < 2 ? "$1" : "$2"));
                // A video already queued ends the whole hand-over, not merely this line.
                if (QueueList->FindByID(id))
                    return;
                SiteResolver.SetURI(line);
            }
        }
    } catch (const std::exception& e) {
        const std::string pattern = platform::Utf8ToCodePage(RegExp.Pattern);
        ShowMessage(std::string(e.what()) + "\r\nERROR(3)\r\n" + line + "\r\n" + pattern);
        Log(std::string(e.what()) + "\r\nERROR(ON_WM_COPYDATA)\r\n" + line + "\r\n" + pattern);
    }
}

void TMainWnd::ApplicationEventsMinimize()
{
    // Without a notification area the hidden window could not be brought back: minimise as usual.
    if (!AppConfig || !AppConfig->CloseToTray || !TKvTrayIcon::TrayAvailable())
        return;
    hide();
    // The window stays minimised while it waits: on X11, leaving the minimised state maps the native window
    // again, hidden or not. The restore leaves it once the window is shown.
    m_waitsInTray = true;
    TrayIcon->ShowIcon();
}

void TMainWnd::TrayIconMouseUp(TKvTrayIcon* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Button == TMouseButton::mbLeft)
        MainWndRestore();
}

void TMainWnd::PopupTaskTrayRestoreClick()
{
    MainWndRestore();
}

void TMainWnd::PopupTaskTrayCloseClick()
{
    TrayIcon->HideIcon();
    // Kept by the close question, the window waits in the tray again, where it can be brought back from.
    if (!close() && m_waitsInTray)
        TrayIcon->ShowIcon();
}

void TMainWnd::MainWndRestore()
{
    if (m_destroyed)
        return;
    m_waitsInTray = false;
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    activateWindow();
    raise();
}
