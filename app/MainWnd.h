#pragma once
// The program's only window. Its members are grouped by subject; each group's methods live in the file
// named beside it.

#include "app/ImageList.h"
#include "app/KvTrayIcon.h"
#include "app/Skins.h"
#include "net/UDownload.h"
#include "platform/dispatch/Dispatcher.h"
#include "platform/instance/ThreadWindows.h"
#include "platform/kernel/WinTypes.h"
#include "platform/regex/RegExp.h"

#include <QMainWindow>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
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
namespace platform {
class TBrowser;
}
struct TListItem;
struct TListItemStyle;
struct TVideoData;

class TMainWnd : public QMainWindow, public TDownloadEvents {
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
    // The settings dialog, then what follows a change.
    void ActionSettingExecute();
    void ActionVersionExecute();
    void ActionBugReportExecute();

    // ---- Process-wide browser options and cookie privacy (MainWndSession.cpp)
    void SetSessionProxy(const std::string& Proxy);
    void ClearSessionProxy();
    void SetSessionUserAgent(const std::string& UserAgent);
    // Before a browser login: true means go on.
    bool EnsureCookiePrivacy();

    // ---- Queue list (MainWndList.cpp)
    void ListViewData(TListItem& Item);
    void ListViewCustomDrawItem(const TListItem& Item, bool Hot, TListItemStyle& Style);
    // After every change of an item: the list is painted when the event loop next runs, once for many calls.
    void RepaintList();
    // The same for the row of one item only (the whole list when the row is not found).
    void RepaintItem(const TVideoData* Item);
    [[nodiscard]] static std::string GetColumnText(const TVideoData& V, int Tag);
    [[nodiscard]] static int GetStatusImageIndex(const TVideoData& V, int Tag);
    // "0" below one byte, else megabytes with one decimal and thousands separators ("%3.1n MB").
    [[nodiscard]] static std::string SizeText(int64_t Bytes);

    // ---- Site queue core (sites/SiteQueue.cpp)
    enum class TContentKind { YouTube, NicoVideo };
    void SetURI(const std::string& URL);
    // The HTTP lane: one page or media-information request at a time.
    void AddContentQueue(const std::string& URL, TContentKind Kind);
    void NextContentQueue();
    // The browser lane: one cookie pass at a time.
    void AddCookieQueue(TVideoData* Item);
    void NextCookieQueue();
    void StartDownload(TVideoData* Item);
    // Request threads: add the service's "Cookie: " line on ReqStarted.
    void OnStatusYouTubeGetURI(TAsyncReq* Sender, uint8_t Status);
    void OnStatusNicoVideoGetURI(TAsyncReq* Sender, uint8_t Status);
    // The failure end of an item: every item with its ID leaves the queue and the list.
    void DeleteItem(TVideoData* Item);
    // The content failure: "내용 가져오지 못함" in the log and an error box, then the item deleted.
    void ContentFailureEnd(TVideoData* Item);
    // Whether the item is still in the queue; handlers ask after every modal prompt, during which the user or
    // another handler may have deleted it.
    [[nodiscard]] static bool ItemAlive(const TVideoData* Item, const std::string& ID);
    // The end of a page or media-information reply handler: an exception that escaped it is shown and logged
    // with the handler's tag, and an item it left half resolved is deleted; then the HTTP lane moves on.
    void ReportContentHandlerError(
        const std::exception& E, const char* Tag, const std::string& URL, TVideoData* Item, const std::string& ID);
    void AdvanceContentLane(const char* Tag);
    // A browser pass over a watch page runs from its first navigation until NextCookieQueue.
    void BeginCookiePass(const TVideoData* Item);
    [[nodiscard]] bool CookiePassUnderWay() const { return m_cookiePassUnderWay; }
    [[nodiscard]] const std::string& CookiePassPageURL() const { return m_cookiePassPageURL; }
    // What the lanes ask before they start a pass.
    [[nodiscard]] bool CookieLaneBusy() const;

    // ---- Hidden browser (sites/HiddenBrowser.cpp)
    void WebBrowserCreate();
    // Releases the browser, or, while one of its own handlers runs, as soon as that handler has returned.
    void WebBrowserFree();
    // Runs a handler of the browser's events: a release asked for meanwhile waits until the outermost
    // handler has returned.
    void RunBrowserHandler(const std::function<void()>& Handler, const char* Tag, const std::string& URL);
    // Writes the current document over with an empty text and refreshes it.
    void ClearPage();

    // ---- Browser cookie and login passes (sites/CookieLogin.cpp)
    void WebBrowserNavigateComplete2(const std::string& URL);
    // The login starters: they wait on the browser lane while another item's pass runs.
    void NicoVideoLogin(TVideoData* Item);
    void YouTubeLogin(TVideoData* Item);
    // "쿠키 받기 실패", its error box, the item deleted and the browser lane moved on.
    void CookieFailureEnd(TVideoData* Item);
    // Ends the browser pass over the page unless it has ended already: a modal prompt lets the user delete
    // the item, which ends its pass and may start the next one.
    void EndCookiePassOf(const std::string& PageURL);
    // A browser pass that has not ended this long after its last navigation ends with the cookie failure.
    void SetCookiePassTimeLimit(int Ms) { m_cookiePassTimeLimitMs = Ms; }

    // ---- NicoVideo analysis (sites/NicoVideoAnalysis.cpp)
    void WebBrowserDocumentComplete(const std::string& URL);
    void OnDoneNicoVideoGetURI(TAsyncReq* Sender);

    // ---- YouTube analysis (sites/YouTubeAnalysis.cpp)
    void OnDoneYouTubeGetURI(TAsyncReq* Sender);
    // MediaURL from the format map by the YouTubeDownloadType setting.
    void SelectFormat(TVideoData* Item, const std::string& FormatMap);

    // ---- Title clean-up and download target (sites/TargetChoice.cpp)
    enum class TTargetOutcome { Automatic, Accepted, Cancelled };
    static void CleanTitle(std::string& FileName, int32_t Site);
    // Cancelled: the item has been deleted and must not be touched.
    TTargetOutcome ChooseTarget(TVideoData* Item, int32_t Site, const std::string& Ext);

    // ---- Queue driver and download events (app/MainWndQueue.cpp)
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
    // The item the download thread was given. The download events belong to it: they change it while it is
    // still queued, and no other item, whatever its addresses.
    [[nodiscard]] TVideoData* DownloadItem() const;
    // The percentage text of a progress event; empty while the total is unknown.
    [[nodiscard]] static std::string PercentTextOf(uint64_t Progress, uint64_t ProgressMax);
    // The caption the window title returns to after a download.
    static const char* const Caption;

    // ---- URL intake: clipboard watching, drops and the input box (app/MainWndIntake.cpp)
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

    // ---- Update check (app/MainWndUpdate.cpp)
    void ActionCheckUpdateExecute();
    void ActionCheckUpdateOnStartUpExecute();
    // Request thread.
    void OnStatusCheckUpdate(TAsyncReq* Sender, uint8_t Status);
    void OnDoneCheckUpdate(TAsyncReq* Sender);

    // ---- Start-up hand-over and tray icon (app/MainWndShell.cpp)
    // WM_COPYDATA from a second start: the video addresses among the text's lines go to SetURI.
    void WMCopyData(const COPYDATASTRUCT* Message);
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

    // ---- Display toggles, skins and layout (app/MainWndDisplay.cpp)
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

    // ---- Browser context-menu entry (app/IEMenu.cpp)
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

    // ---- Fields shared by several subjects
    bool SkipNavigateComplete = false;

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
    bool FlipDisplaySetting(bool& Setting);
    // Connects the timer, the six list commands and the list selection to their handlers.
    void BindQueueDriver();
    // The item of the selected row, or nullptr.
    [[nodiscard]] TVideoData* SelectedItem() const;
    // One place up or down in the queue; the list shows the new order with the item still selected.
    void MoveSelectedItem(bool Up);
    // The browser's events reach the handlers through these, which count the handlers on the stack.
    void BrowserNavigateComplete(const std::string& URL);
    void BrowserDocumentComplete(const std::string& URL);
    TAsyncReq* StartContentRequest(const std::string& URL, TContentKind Kind);
    void StartCookiePass(TVideoData* Item);
    // Browser cookie and login passes (sites/CookieLogin.cpp).
    enum class TLoginAttempt { NicoVideo, YouTubeFirst, YouTubeSecond };
    struct TParkedLogin {
        const TVideoData* Item;
        std::string ID;
        TLoginAttempt Attempt;
    };
    // A pass whose document shows no cookie may log in only on the first pass and with the privacy
    // preference's consent; false when the pass has ended here.
    bool FirstPassMayLogIn(TVideoData* Item, int32_t Step);
    void YouTubePass(TVideoData* Item, const std::string& URL);
    void NicoVideoPass(TVideoData* Item, const std::string& URL);
    void YouTubeSuccessEnd(TVideoData* Item);
    void NicoVideoSuccessEnd(TVideoData* Item);
    void LoginPost(TVideoData* Item, const std::string& URL, const std::string& Form);
    void RequestLogin(TVideoData* Item, TLoginAttempt Attempt);
    void StartLogin(TVideoData* Item, TLoginAttempt Attempt);
    // Starts the first parked login whose item is still queued; false when none is left.
    bool StartParkedLogin();
    // The pass under way gets the whole time limit again.
    void RestartCookiePassLimit();
    void CookiePassTimedOut();
    void CreateDropTarget();
    void StartUpdateCheck();
    void SwitchOffAutomaticUpdateCheck(const char* Box);
    // False when the comparison failed (already reported and counted).
    bool CompareUpdateVersion(const std::string& Remote, bool& Newer);

    bool m_destroyed = false;
    // Minimised to the tray: hidden, still minimised, until the restore.
    bool m_waitsInTray = false;
    bool m_closeQuestionOpen = false;
    bool m_closingWithoutQuestion = false;
    bool m_cookiePassUnderWay = false;
    std::string m_cookiePassPageURL;
    // The pass's item, compared with the queue's items before it is used.
    const TVideoData* m_cookiePassItem = nullptr;
    std::string m_cookiePassID;
    platform::TMainThreadTimer m_cookiePassTimer { [this] { CookiePassTimedOut(); } };
    int m_cookiePassTimeLimitMs = 60000;
    // Logins waiting for another item's pass to end; they go before the parked watch pages.
    std::vector<TParkedLogin> m_parkedLogins;
    // The browser went to "about:blank" with nothing left to do; its completion looks at the wait list again.
    bool m_idleNavigation = false;
    int m_browserHandlerDepth = 0;
    std::vector<std::unique_ptr<platform::TBrowser>> m_retiredBrowsers;
    QMetaObject::Connection m_clipboardWatch;
};
