#pragma once
// The program's only window. Its members are grouped by subject; each group's methods live in the file
// named beside it.

#include "app/shell/KvTrayIcon.h"
#include "app/widgets/ImageList.h"
#include "app/widgets/Skins.h"
#include "dialogs/DialogOwner.h"
#include "net/UDownload.h"
#include "platform/instance/ThreadWindows.h"
#include "platform/kernel/WinTypes.h"
#include "platform/regex/RegExp.h"
#include "sites/SiteResolver.h"

#include <QMainWindow>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QCloseEvent;
class QDockWidget;
class QMenu;
class QMenuBar;
class QShowEvent;
class QTimer;
class QToolBar;
class TDropTextTarget;
class THogeListView;
class TInputDlg;
class TLogMemo;
class TExtraOptions;
class TAsyncReq;
struct TListItem;
struct TListItemStyle;
struct TVideoData;

class TMainWnd : public QMainWindow, public TDownloadEvents, public TSiteEvents, public TDialogOwner {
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
    void Log(const std::string& Msg) override;
    // Closes the window through its ordinary end without the close question: a running download is cancelled
    // as on OK. False while the question is open: its answer then no longer counts, and the window closes as
    // soon as the question has gone.
    bool CloseWithoutQuestion();
    // The program's end has begun (the close accepted, or the window's destruction): the queue timer stops, the
    // site engine and the prompts learn of it.
    void BeginEnd();

    // ---- Simple commands (MainWndCommands.cpp)
    void OpenByBrowser(const std::string& URL) override;
    [[nodiscard]] std::string HomePageURL() const override;
    [[nodiscard]] std::string SupportBoardURL() const override;
    void ActionExitExecute();
    void ActionHelpExecute();
    void ActionOpenTandryBBSExecute();
    // A proxy is in force: UseProxy on and a proxy server named.
    [[nodiscard]] static bool ProxyInForce();
    // What follows the settings dialog when it changed the settings: the proxy set again or cleared,
    // the settings saved. Nothing else is applied again.
    void ApplyChangedSettings(bool ProxyWasInForce);
    // The settings dialog, then what follows a change.
    void ActionSettingExecute();
    void ActionVersionExecute();
    void ActionBugReportExecute();

    // ---- Process-wide browser options and cookie privacy (MainWndSession.cpp)
    void SetSessionProxy(const std::string& Proxy);
    void ClearSessionProxy();
    void SetSessionUserAgent(const std::string& UserAgent);
    // Before a browser login: true means go on.
    bool EnsureCookiePrivacy() override;

    // ---- Queue list (MainWndList.cpp)
    void ListViewData(TListItem& Item);
    void ListViewCustomDrawItem(const TListItem& Item, bool Hot, TListItemStyle& Style);
    // After every change of an item: the list is painted when the event loop next runs, once for many calls.
    void RepaintList();
    // The same for the row of one item only (the whole list when the row is not found).
    void RepaintItem(const TVideoData* Item);
    // What the site engine changed in the queue.
    void ItemAdded(TVideoData* Item) override;
    void ItemChanged(const TVideoData* Item) override;
    void ItemsChanged() override;
    void ItemRemoving(TVideoData* Item) override;
    void ItemsRemoved() override;
    [[nodiscard]] static std::string GetColumnText(const TVideoData& V, int Tag);
    [[nodiscard]] static int GetStatusImageIndex(const TVideoData& V, int Tag);
    // "0" below one byte, else megabytes with one decimal and thousands separators ("%3.1n MB").
    [[nodiscard]] static std::string SizeText(int64_t Bytes);

    // ---- Queue driver and download events (MainWndQueue.cpp)
    void TimerNextQueueTimer();
    HRESULT IEDownloadBeginningTransaction(TBSCB* Sender, const std::wstring& szURL, const std::wstring& szHeaders,
        DWORD dwReserved, std::wstring& szAdditionalHeaders) override;
    void IEDownloadProgress(TBSCB* Sender, uint64_t ulProgress, uint64_t ulProgressMax, DWORD ulStatusCode,
        const std::wstring& szStatusText, const std::string& Downloaded, const std::string& ElapsedTime,
        const std::string& Speed, const std::string& RemainingTime, const std::string& Status) override;
    void IEDownloadDownloadComplete(TBSCB* Sender, HRESULT Result) override;
    void ActionRestartExecute();
    void ActionStopExecute();
    void ActionUpExecute();
    void ActionDownExecute();
    void ActionDeleteExecute();
    void ActionRegetExecute();
    void ListViewSelectItem(int Item, bool Selected);
    [[nodiscard]] bool DownloadThreadExists() const override;
    // A new download thread for the item, started; the stop command goes on and the restart command off.
    void StartDownloadThread(TVideoData* Item) override;
    // The item the download thread was given. The download events belong to it: they change it while it is
    // still queued, and no other item, whatever its addresses.
    [[nodiscard]] TVideoData* DownloadItem() const;
    // An item leaves the queue: the download thread lets it go, and the queue goes on when it was the ready
    // item sent through the browser for its download.
    void QueueItemRemoving(TVideoData* Item);
    // The percentage text of a progress event; empty while the total is unknown.
    [[nodiscard]] static std::string PercentTextOf(uint64_t Progress, uint64_t ProgressMax);
    // The caption the window title returns to after a download.
    static const char* const Caption;

    // ---- URL intake: clipboard watching, drops and the input box (MainWndIntake.cpp)
    void ActionCBChainExecute();
    void StartClipboardWatch();
    void LeaveClipboardWatch();
    // Each change of the clipboard while watching.
    void WMDrawClipboard();
    void DropTextTargetDrop();
    void ActionOpenNewExecute();
    // The accepted text of the input box, blanks and control characters off both ends; "$$$" when the box
    // was not accepted.
    std::string InputURL();
    // Whether the text matches one of the four video-URL patterns anywhere (they are not anchored).
    bool IsVideoURL(const std::string& Text);

    // ---- Update check (app/shell/MainWndUpdate.cpp)
    void ActionCheckUpdateExecute();
    void ActionCheckUpdateOnStartUpExecute();
    // Request thread.
    void OnStatusCheckUpdate(TAsyncReq* Sender, uint8_t Status);
    void OnDoneCheckUpdate(TAsyncReq* Sender);

    // ---- Start-up hand-over and tray icon (app/shell/MainWndShell.cpp)
    // WM_COPYDATA from a second start: the video addresses among the text's lines go to SetURI, in order, a
    // slice of lines per turn of the event loop.
    void WMCopyData(const COPYDATASTRUCT* Message);
    // The video addresses of the instance's own command line, taken as a hand-over's lines: the first slice at
    // once, the rest from the event loop before any hand-over.
    void TakeStartupURLs(const std::vector<std::string>& URLs);
    // Lines handed over are still waiting for their turn.
    [[nodiscard]] bool HandOverPending() const { return !m_handOvers.empty(); }
    void ApplicationEventsMinimize();
    void TrayIconMouseUp(TKvTrayIcon* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void PopupTaskTrayRestoreClick();
    void PopupTaskTrayCloseClick();
    void MainWndRestore();
    TKvTrayIcon* TrayIcon = nullptr;
    QMenu* PopupTaskTray = nullptr;
    QAction* PopupTaskTrayRestore = nullptr;
    QAction* PopupTaskTrayClose = nullptr;
    // The window of class "TMainWnd" a second start hands its command line to; it exists from the queue's
    // making in FormCreate until FormDestroy.
    HWND MainWndHandle = nullptr;

    // ---- Display toggles, skins and layout (MainWndDisplay.cpp)
    void ActionStayOnTopExecute();
    void ActionToggleMenuBarExecute();
    void ActionToolBarFixedExecute();
    void ActionToggleLogPanelExecute();
    void ActionToggleToolBarExecute();
    void SpTBXDockablePanelLogCloseQuery(bool& CanClose);
    // The customiser's events: the window's bounds and state and the column widths, in the layout file.
    void SpTBXCustomizerSave(TExtraOptions& ExtraOptions);
    void SpTBXCustomizerLoad(const TExtraOptions& ExtraOptions);
    // The customiser: a layout file that cannot be read leaves the designed layout and the skin "Xito".
    void LoadLayout(const std::string& FileName);
    void SaveLayout(const std::string& FileName);
    // Registers the skin files of a folder; the skin menu is made again when there were any.
    void RegisterSkins(const std::string& Folder);
    void RebuildSkinMenu();
    // A strip of square images (fuchsia is transparent) replaces the list's images; no file, or none that
    // reads as a strip, leaves them.
    void LoadCustomImageList(const std::string& FileName, TImageList& ImageList);
    TSkinManager SkinManager;
    QActionGroup* SpTBXSkinGroupItem1 = nullptr; // the skin menu's entries

    // ---- Browser context-menu entry (app/shell/IEMenu.cpp)
    void ActionAddRegExecute();
    void ActionDelRegExecute();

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
    // The site engine: every address the intake takes goes to its SetURI.
    TSiteResolver SiteResolver { *this };
    TDropTextTarget* DropTextTarget = nullptr;
    // The URL input box, made on first use and kept.
    TInputDlg* InputDlg = nullptr;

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

signals:
    // The window's close was accepted; the window closes now.
    void Closed();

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
    // The tray icon and its menu, the minimise and log-panel hooks, the skin menu; binds the display and
    // context-menu commands.
    void CreateShellComponents();
    void CreateInstanceWnd();
    void DestroyInstanceWnd();
    void QueueHandOverSlice();
    void TakeHandOverSlice();
    // One line of a hand-over; false when it failed, which ends its hand-over.
    bool TakeHandOverLine(const std::string& line);
    bool FlipDisplaySetting(bool& Setting);
    // Connects the timer, the six list commands and the list selection to their handlers.
    void BindQueueDriver();
    // No address is on its way to a download (in the site engine, in a hand-over, in the input box) and the user
    // is in no dialog or box of the program: with no item ready and no download running, AutoClose then ends
    // the program.
    [[nodiscard]] bool NothingKeepsTheProgram() const;
    // The item of the selected row, or nullptr.
    [[nodiscard]] TVideoData* SelectedItem() const;
    // One place up or down in the queue; the list shows the new order with the item still selected.
    void MoveSelectedItem(bool Up);
    void CreateDropTarget();
    void StartUpdateCheck();
    void SwitchOffAutomaticUpdateCheck(const std::string& Box);

    // The end came from the window (the user, the exit command, the tray, AutoClose), not from a signal.
    [[nodiscard]] bool EndedByTheWindow() const;

    bool m_destroyed = false;
    bool m_endBeganWhileMade = false;
    // The ready NicoVideo item the queue timer sent through the browser for a fresh cookie. The timer stays
    // off for its pass and download; until a download starts, only this item's end can bring the next tick.
    const TVideoData* m_cookiePassForDownload = nullptr;
    // The input box is open, or its address has not reached the site engine yet.
    bool m_addressBeingEntered = false;
    // The last completion hid the window for the close that AutoClose brings at the next tick.
    bool m_hiddenForAutoClose = false;
    // Minimised to the tray: hidden, still minimised, until the restore.
    bool m_waitsInTray = false;
    bool m_closeQuestionOpen = false;
    bool m_closingWithoutQuestion = false;
    bool m_closeAccepted = false;
    QMetaObject::Connection m_clipboardWatch;
    struct THandOverLines {
        std::vector<std::string> Lines;
        size_t Next = 0;
    };
    // Hand-overs whose lines are still to be taken, oldest first.
    std::deque<THandOverLines> m_handOvers;
    bool m_handOverSliceQueued = false;
    bool m_handOverSliceRunning = false;
};
