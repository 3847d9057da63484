// The application shell around the window: the hand-over from a second start, the tray icon with its menu
// and the minimise to the tray, and the wiring of the display, skin and context-menu commands.

#include "app/qt/Prompts.h"
#include "app/qt/QtConvert.h"
#include "app/shell/KvTrayIcon.h"
#include "app/shell/Startup.h"
#include "app/window/Globals.h"
#include "app/window/MainWnd.h"
#include "platform/kernel/EndSignals.h"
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
#include <QTimer>

#include <chrono>
#include <cstring>
#include <exception>
#include <iterator>

namespace {

// The longest a slice of hand-over lines holds the main thread, whatever else that turn of the event loop does.
constexpr auto HandOverSliceTime = std::chrono::milliseconds(20);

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
    // Once the end has begun (an end signal may have come before this thread took it) nothing handed over would
    // be fetched: the second start gets no answer and waits for the next instance.
    if (platform::ProgramEndBegun()) {
        StopTakingHandOvers();
        return;
    }
    std::string text;
    if (Message && Message->lpData && Message->cbData) {
        const char* data = static_cast<const char*>(Message->lpData);
        text.assign(data, strnlen(data, Message->cbData));
    }
    std::vector<std::string> lines = SplitLines(text);
    if (lines.empty() || m_destroyed)
        return;
    // The second start is answered once its text is taken; the lines follow from the event loop, after those
    // of the hand-overs before it.
    m_handOvers.push_back(THandOverLines { std::move(lines), 0 });
    QueueHandOverSlice();
}

void TMainWnd::TakeStartupURLs(const std::vector<std::string>& URLs)
{
    std::vector<std::string> lines;
    for (const std::string& url : URLs) {
        std::vector<std::string> urlLines = SplitLines(url);
        lines.insert(lines.end(), std::make_move_iterator(urlLines.begin()), std::make_move_iterator(urlLines.end()));
    }
    if (lines.empty() || m_destroyed)
        return;
    m_handOvers.push_back(THandOverLines { std::move(lines), 0 });
    TakeHandOverSlice();
}

void TMainWnd::QueueHandOverSlice()
{
    if (m_handOverSliceQueued)
        return;
    m_handOverSliceQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_handOverSliceQueued = false;
        TakeHandOverSlice();
    });
}

void TMainWnd::TakeHandOverSlice()
{
    // A box shown for a line runs the event loop: the slice under it goes on once the box has gone.
    if (m_handOverSliceRunning)
        return;
    m_handOverSliceRunning = true;
    // However many lines wait, the window answers again after this long.
    const auto until = std::chrono::steady_clock::now() + HandOverSliceTime;
    while (!m_handOvers.empty() && !m_destroyed && std::chrono::steady_clock::now() < until) {
        THandOverLines& handOver = m_handOvers.front();
        if (handOver.Next == handOver.Lines.size()) {
            m_handOvers.pop_front();
            continue;
        }
        const std::string line = std::move(handOver.Lines[handOver.Next++]);
        // A failing line ends its hand-over; the hand-overs after it still come.
        if (!TakeHandOverLine(line))
            m_handOvers.pop_front();
    }
    m_handOverSliceRunning = false;
    if (m_destroyed)
        m_handOvers.clear();
    if (!m_handOvers.empty())
        QueueHandOverSlice();
}

bool TMainWnd::TakeHandOverLine(const std::string& line)
{
    try {
        const std::string utf8 = platform::CodePageToUtf8(line);
        for (size_t i = 0; i < VideoURLPatterns.size(); ++i) {
            RegExp.Pattern = VideoURLPatterns[i];
            if (!RegExp.Test(utf8))
                continue;
            const std::string id = platform::Utf8ToCodePage(RegExp.Replace(utf8, i < 2 ? "$1" : "$2"));
            // A video already queued is passed over; the lines after it are still taken.
            if (QueueList->FindByID(id))
                return true;
            SiteResolver.SetURI(line);
        }
    } catch (const std::exception& e) {
        const std::string pattern = platform::Utf8ToCodePage(RegExp.Pattern);
        ShowMessage(std::string(e.what()) + "\r\nERROR(3)\r\n" + line + "\r\n" + pattern);
        Log(std::string(e.what()) + "\r\nERROR(ON_WM_COPYDATA)\r\n" + line + "\r\n" + pattern);
        return false;
    }
    return true;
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
