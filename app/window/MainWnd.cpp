#include "app/window/MainWnd.h"

#include "app/qt/Prompts.h"
#include "app/widgets/HogeListView.h"
#include "app/widgets/LogMemo.h"
#include "app/window/Globals.h"
#include "app/window/Layout.h"
#include "dialogs/InputDlg.h"
#include "net/UAsync.h"
#include "net/UDownload.h"
#include "platform/kernel/EndSignals.h"
#include "platform/prompts/Prompts.h"
#include "platform/text/CodePage.h"
#include "queue/UConfig.h"
#include "queue/UQueue.h"
#include "support/USynchro.h"

#include <QCloseEvent>
#include <QShowEvent>
#include <QTimer>

#include <filesystem>
#include <string>

using namespace platform::literals;

TMainWnd::TMainWnd(QWidget* parent)
    : QMainWindow(parent)
{
    MainWnd = this;
    setObjectName(QStringLiteral("MainWnd"));
    setWindowTitle(QStringLiteral("VumbleDownloader"));
    move(190, 110);
    resize(661, 262);
    setMaximumSize(1280, 770);
    // "맑은 고딕" is a Windows font; the Korean fonts of Linux stand in for it.
    QFont font;
    font.setFamilies({ QStringLiteral("맑은 고딕"), QStringLiteral("Malgun Gothic"), QStringLiteral("NanumGothic"),
        QStringLiteral("NanumBarunGothic"), QStringLiteral("Noto Sans CJK KR"), QStringLiteral("Noto Sans KR") });
    font.setPixelSize(12);
    setFont(font);
    setAttribute(Qt::WA_WindowPropagation);

    MakeToolBarImages(ImageListForToolBar);
    MakeListImages(ImageListForList);
    CreateActions();
    CreateMenus();
    CreateToolBar();
    CreateListView();
    CreateLogPanel();
    CreateShellComponents();
    CreateDropTarget();

    TimerNextQueue = new QTimer(this);
    TimerNextQueue->setObjectName(QStringLiteral("TimerNextQueue"));
    TimerNextQueue->setInterval(1000);
    BindQueueDriver();

    // What the end keeps from showing as a box is read in the log.
    SetPromptsLog([this](const std::string& Msg) { Log(Msg); });
    FormCreate();
}

TMainWnd::~TMainWnd()
{
    FormDestroy();
    SetPromptsLog(nullptr);
    // The list outlives this object's members (its images among them): it is freed with the children.
    ListView->SmallImages = nullptr;
    ListView->OnData = nullptr;
    ListView->OnCustomDrawItem = nullptr;
    ListView->OnSelectItem = nullptr;
    if (MainWnd == this)
        MainWnd = nullptr;
}

void TMainWnd::FormCreate()
{
    Log("VumbleDownloader Version 1.32");

    if (!AppConfig)
        AppConfig = new TConfig();
    AppConfig->OnLog = [this](const std::string& Msg) { Log(Msg); };
    try {
        AppConfig->Load();
    } catch (const std::exception& e) {
        // An unreadable settings file leaves the defaults; the program still starts.
        Log(std::string(e.what()) + "\r\nERROR(FormCreate)");
    }

    // Skins from "skins/", then the layout from "layout.ini", or the skin "Xito" without one.
    RegisterSkins(AppConfig->AppDir + "skins/");
    if (std::filesystem::exists(AppConfig->AppDir + LayoutFileName))
        LoadLayout(AppConfig->AppDir + LayoutFileName);
    else
        SkinManager.SetSkin(TSkinManager::BuiltInSkin);
    // The six toggle commands: stay on top, menu bar, tool bar lock, log panel, tool bar, clipboard watching.
    ActionStayOnTopExecute();
    ActionToggleMenuBarExecute();
    ActionToolBarFixedExecute();
    ActionToggleLogPanelExecute();
    ActionToggleToolBarExecute();
    ActionCBChainExecute();

    InputDlgImeMode = imDontCare;
    AsyncManager = std::make_unique<TAsyncManager>();
    UpdateCheckRequest = nullptr;

    LoadCustomImageList(AppConfig->AppDir + "mtoolimg.bmp", ImageListForToolBar);
    LoadCustomImageList(AppConfig->AppDir + "listimg.bmp", ImageListForList);

    QueueList = std::make_unique<TQueueList>();
    // The wait lists; the site engine works on this queue from now on.
    SiteResolver.Open(*QueueList, *AsyncManager);

    if (ProxyInForce())
        SetSessionProxy(AppConfig->ProxyServer + ":" + std::to_string(AppConfig->ProxyPort));
    if (!AppConfig->UserAgent.empty())
        SetSessionUserAgent(AppConfig->UserAgent);

    RegExp.IgnoreCase = true;
    RegExp.Global = true;
    // From now on a second start may hand its addresses over: the lanes, the queue and RegExp exist.
    CreateInstanceWnd();

    // The download events come to this window from the first download on.
    DownloadEvents = this;

    // Only now that the lanes, the queue and RegExp exist.
    TakeStartupURLs(StartupURLs);
    // First run (no ini file yet): the offer of the browser context-menu entry.
    if (!std::filesystem::exists(AppConfig->IniFileName))
        ActionAddRegExecute();
    // A file the user made read-only keeps no change of this run: said now, where the user sees it.
    else if (AppConfig->IsReadOnly())
        AppConfig->TellReadOnly();
    // An end that began meanwhile (a signal during the first-run question) ends a window that was never on
    // screen: nothing of its layout is the user's to keep.
    m_endBeganWhileMade = platform::ProgramEndBegun();
    // The automatic update check when UpdateCheck is on. It starts from the event loop, once the window is up,
    // so that none of its message windows comes before the window; not when the end has begun meanwhile.
    if (AppConfig->UpdateCheck)
        QTimer::singleShot(0, this, [this] {
            if (!m_destroyed && !platform::ProgramEndBegun())
                ActionCheckUpdateOnStartUpExecute();
        });
}

void TMainWnd::FormShow()
{
    if (TrayIcon->Visible())
        TrayIcon->HideIcon();
}

void TMainWnd::FormCloseQuery(bool& CanClose)
{
    if (!DownloadThread || !DownloadThread->IsBusy())
        return;
    bool ok = m_closingWithoutQuestion;
    if (!ok) {
        MessageBeep(MB_ICONEXCLAMATION);
        m_closeQuestionOpen = true;
        ok = MessageDlg("파일을 내려받는 중입니다.\r\n끝내시겠습니까?"_cp, TMsgDlgType::mtInformation, mbOKCancel)
            == mrOk;
        m_closeQuestionOpen = false;
        // Told to close without the question while it was open.
        ok = ok || m_closingWithoutQuestion;
    }
    if (ok) {
        TimerNextQueue->stop();
        // The download may have ended while the question was open.
        if (DownloadThread && DownloadThread->IsBusy())
            DownloadThread->Cancel(false);
    } else {
        CanClose = false;
    }
}

bool TMainWnd::EndedByTheWindow() const
{
    return m_closeAccepted && !m_closingWithoutQuestion && !platform::EndSignalCame();
}

bool TMainWnd::CloseWithoutQuestion()
{
    // Closed already, or closing: the end goes on.
    if (m_closeAccepted || m_destroyed)
        return true;
    m_closingWithoutQuestion = true;
    if (m_closeQuestionOpen)
        return false;
    return close();
}

void TMainWnd::FormDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    BeginEnd();

    DestroyInstanceWnd();
    hide();
    // It is the program that waited in the tray, not a minimised window: the next start opens the window as it
    // was. Only the widget's own state changes; the native window goes with the widget.
    if (m_waitsInTray)
        overrideWindowState(windowState() & ~Qt::WindowMinimized);
    if (AppConfig && !m_endBeganWhileMade)
        SaveLayout(AppConfig->AppDir + LayoutFileName);
    if (AppConfig && AppConfig->CBChain)
        LeaveClipboardWatch();

    // Completion handlers that run during the cancel wait still find the queue, the lists and the settings.
    if (AsyncManager) {
        AsyncManager->CancelAll();
        AsyncManager.reset();
    }
    UpdateCheckRequest = nullptr;
    // Nothing may start the next download once the queue has gone.
    TimerNextQueue->stop();

    if (DownloadThread && QueueList)
        for (const auto& item : QueueList->Items)
            DownloadThread->ReleaseVideo(item.get());
    ListView->SetDataList(nullptr);
    // No request is in flight any more: the lanes go with the queue.
    SiteResolver.CloseLanes();
    QueueList.reset();

    if (AppConfig) {
        if (AppConfig->Modified) {
            // The log goes with the window.
            if (AppConfig->IsReadOnly())
                WriteToStandardError(AppConfig->ReadOnlyNote());
            try {
                AppConfig->Save();
            } catch (const std::exception& e) {
                const std::string text = std::string(e.what()) + "\r\nERROR(FormDestroy)";
                // The user closed the window: the box as designed, which a signal still closes. At an end
                // by a signal no box holds the end: the text goes to standard error and the log.
                if (EndedByTheWindow())
                    InstalledPrompts().ShowMessage(text);
                else
                    ShowMessage(text);
            }
        }
        delete AppConfig;
        AppConfig = nullptr;
    }

    InstanceMutex.reset();
    SiteResolver.ReleaseBrowser();
    DownloadThread.reset();
    if (DownloadEvents == this)
        DownloadEvents = nullptr;
}

void TMainWnd::BeginEnd()
{
    TimerNextQueue->stop();
    SiteResolver.BeginShutdown();
    platform::BeginProgramEnd();
}

void TMainWnd::Log(const std::string& Msg)
{
    MemoLog->Add(Msg);
}

void TMainWnd::closeEvent(QCloseEvent* event)
{
    bool canClose = true;
    FormCloseQuery(canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    event->accept();
    m_closeAccepted = true;
    // The program's end begins with the accepted close: from now on no box, request, pass or download starts.
    BeginEnd();
    emit Closed();
}

void TMainWnd::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous()) {
        m_waitsInTray = false;
        FormShow();
    }
}

QMenu* TMainWnd::createPopupMenu()
{
    // The bars are shown and hidden by the display commands only, which keep the settings in step.
    return nullptr;
}
