#pragma once
// The program's only window. Its members are grouped by subject; each group's methods live in the file
// named beside it. The site code and the later shell parts add their own groups here.

#include "app/ImageList.h"
#include "app/RegExp.h"
#include "platform/kernel/WinTypes.h"

#include <QMainWindow>

#include <cstdint>
#include <string>

class QAction;
class QCloseEvent;
class QDockWidget;
class QMenu;
class QMenuBar;
class QShowEvent;
class QTimer;
class QToolBar;
class THogeListView;
class TLogMemo;
struct TListItem;
struct TListItemStyle;
struct TVideoData;

class TMainWnd : public QMainWindow {
    Q_OBJECT
public:
    // Builds the window's components and runs FormCreate; sets the global MainWnd first, as the code that
    // runs during creation reaches the window through it.
    explicit TMainWnd(QWidget* parent = nullptr);
    // Runs FormDestroy.
    ~TMainWnd() override;

    // ---- Life cycle and log (MainWnd.cpp)
    void FormCreate();
    void FormShow();
    void FormCloseQuery(bool& CanClose);
    void FormDestroy();
    // Main thread only.
    void Log(const std::string& Msg);

    // ---- Simple commands (MainWndCommands.cpp)
    void OpenByBrowser(const std::string& URL);
    void ActionExitExecute();
    void ActionHelpExecute();
    void ActionOpenTandryBBSExecute();
    // A proxy is in force: UseProxy on and a proxy server named.
    [[nodiscard]] static bool ProxyInForce();
    // What follows the settings dialog when it changed the settings: the proxy set again or cleared,
    // the settings saved. Nothing else is applied again.
    void ApplyChangedSettings(bool ProxyWasInForce);

    // ---- Process-wide browser options and cookie privacy (MainWndSession.cpp)
    void SetSessionProxy(const std::string& Proxy);
    void ClearSessionProxy();
    void SetSessionUserAgent(const std::string& UserAgent);
    // Before a browser login: true means go on.
    bool EnsureCookiePrivacy();

    // ---- Queue list (MainWndList.cpp)
    void ListViewData(TListItem& Item);
    void ListViewCustomDrawItem(const TListItem& Item, bool Hot, TListItemStyle& Style);
    // After every change of an item: paints the list at once.
    void RepaintList();
    [[nodiscard]] static std::string GetColumnText(const TVideoData& V, int Tag);
    [[nodiscard]] static int GetStatusImageIndex(const TVideoData& V, int Tag);
    // "0" below one byte, else megabytes with one decimal and thousands separators ("%3.1n MB").
    [[nodiscard]] static std::string SizeText(int64_t Bytes);

    // ---- Site resolution (sites/): SetURI, the two lanes, the request hooks and handlers, the browser
    // ---- Queue driver and download events: TimerNextQueueTimer, the six list commands, the download events
    // ---- URL intake: the hand-over from a second start, the clipboard, drops, the input box
    // ---- Display toggles, tool bars and layout; tray icon; update check; browser context-menu entry

    // ---- Components
    QToolBar* ToolbarMainMenu = nullptr; // holds the menu bar
    QMenuBar* MainMenu = nullptr;
    QToolBar* ToolbarToolBar = nullptr;
    QDockWidget* SpTBXDockablePanelLog = nullptr;
    TLogMemo* MemoLog = nullptr;
    QWidget* Panel = nullptr;
    THogeListView* ListView = nullptr;
    QWidget* PanelWB = nullptr; // parent of the hidden browser, never shown
    QTimer* TimerNextQueue = nullptr;
    TImageList ImageListForList;
    TImageList ImageListForToolBar;
    QMenu* ListPopupMenu = nullptr;
    TRegExp RegExp;

    // ---- Actions, in the order of the action list
    QAction* ActionRestart = nullptr;
    QAction* ActionStop = nullptr;
    QAction* ActionUp = nullptr;
    QAction* ActionDown = nullptr;
    QAction* ActionExit = nullptr;
    QAction* ActionOpenNew = nullptr;
    QAction* ActionBugReport = nullptr;
    QAction* ActionDelete = nullptr;
    QAction* ActionCheckUpdate = nullptr;
    QAction* ActionHelp = nullptr;
    QAction* ActionVersion = nullptr;
    QAction* ActionSetting = nullptr;
    QAction* ActionStayOnTop = nullptr;
    QAction* ActionToggleMenuBar = nullptr;
    QAction* ActionToolBarFixed = nullptr;
    QAction* ActionToggleLogPanel = nullptr;
    QAction* ActionAddReg = nullptr;
    QAction* ActionDelReg = nullptr;
    QAction* ActionCBChain = nullptr;
    QAction* ActionReget = nullptr;
    QAction* ActionToggleToolBar = nullptr;
    QAction* ActionOpenTandryBBS = nullptr;
    // Every action of the list, in order.
    [[nodiscard]] QList<QAction*> ActionList() const;
    // Sets each action's icon from ImageListForToolBar by its image index (after the images change).
    void ApplyToolBarImages();

    // ---- Menus
    QMenu* MenuFile = nullptr;
    QMenu* MenuView = nullptr;
    QMenu* MenuViewTheme = nullptr;
    QMenu* MenuList = nullptr;
    QMenu* MenuTool = nullptr;
    QMenu* MenuHelp = nullptr;

    // ---- Fields shared by several subjects
    HANDLE FNextClipboardViewer = nullptr; // the clipboard chain after this window; always empty here
    bool SkipNavigateComplete = false;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    QMenu* createPopupMenu() override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void CreateListView();
    void CreateLogPanel();

    bool m_destroyed = false;
};
