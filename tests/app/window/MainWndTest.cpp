/*
 * Tests the main window's life from creation to destruction. Creation loads a settings file from a
 * per-test temporary folder into the global AppConfig, creates the async manager, the queue and
 * the site engine's lanes, and applies the user agent and proxy to the process's moniker session.
 * Destruction cancels requests, frees those globals and saves the settings only when they are
 * marked modified. Other cases check the action table, the menu and toolbar entries, the log
 * rules, closing during a download and the cookie privacy question. Scripted prompts and a record
 * of opened URLs stand in for real dialogs and the browser.
 */
#include "app/window/MainWnd.h"
#include "app/widgets/HogeListView.h"
#include "app/widgets/LogMemo.h"
#include "app/window/Globals.h"
#include "dialogs/InputDlg.h"
#include "net/UAsync.h"
#include "net/UDownload.h"
#include "platform/http/UrlMon.h"
#include "platform/inet/Privacy.h"
#include "platform/kernel/EndSignalsTestSeam.h"
#include "queue/UConfig.h"
#include "queue/UQueue.h"
#include "tests/common/TempDir.h"
#include "tests/common/TestHttpServer.h"
#include "tests/qtmain/EventPump.h"
#include "tests/qtmain/OpenedUrls.h"
#include "tests/qtmain/RunningDownload.h"
#include "tests/qtmain/ScriptedPrompts.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QMenu>
#include <QTextBlock>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>

namespace {

// Puts the URL moniker session back on a direct connection. The proxy is a session option of the
// whole process, so one case's proxy would otherwise still be in force in the next case or test.
void ClearSession()
{
    const INTERNET_PROXY_INFO direct { INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr };
    UrlMkSetSessionOption(INTERNET_OPTION_PROXY, &direct, sizeof direct, 0);
}

class MainWndTest : public ::testing::Test {
protected:
    // Each test starts from a direct connection, whatever an earlier test left set.
    MainWndTest() { ClearSession(); }
    // The window goes first, because its destruction may still save through AppConfig. The config
    // is then deleted and nulled, so the next test's Create starts without one. After a Destroy
    // the window has already cleared AppConfig (see the destruction test), and the delete then has
    // nothing to free.
    ~MainWndTest() override
    {
        m_window.reset();
        delete AppConfig;
        AppConfig = nullptr;
    }

    // Tests write this file before Create to preload settings. They make it a folder instead when
    // both reading and saving must fail.
    [[nodiscard]] std::string IniFile() const { return m_dir.File("vumble.ini"); }

    // The config must exist before the window, whose constructor reads it. It is rooted in the
    // temporary folder, so the settings file and the help file resolve there.
    TMainWnd& Create()
    {
        AppConfig = new TConfig(m_dir.File("vumble"));
        // The window before may have ended the program: this one starts before any end.
        platform::test_seam::ForgetProgramEnd();
        m_window = std::make_unique<TMainWnd>();
        return *m_window;
    }

    // Runs the window's destructor, which is what the tests inspect: the saved file, the freed
    // globals, and requests completed during the teardown.
    void Destroy() { m_window.reset(); }

    [[nodiscard]] QStringList LogLines() const { return m_window->MemoLog->toPlainText().split(QLatin1Char('\n')); }

    TTempDir m_dir;
    std::unique_ptr<TMainWnd> m_window;
};

TEST_F(MainWndTest, CreationLoadsTheSettingsAndMakesWhatTheSiteCodeNeeds)
{
    // Preloads a user agent and AutoClose=1, so the test can see both read back from the file.
    WriteWholeFile(IniFile(), "[NET]\nUserAgent=TestAgent/1.0\n[OPTIONS]\nAutoClose=1\n");
    TMainWnd& w = Create();

    EXPECT_EQ(MainWnd, &w);
    EXPECT_EQ(LogLines().value(0), QStringLiteral("VumbleDownloader Version 1.32"));
    ASSERT_NE(AppConfig, nullptr);
    EXPECT_TRUE(AppConfig->AutoClose);
    EXPECT_NE(AsyncManager, nullptr);
    EXPECT_NE(w.SiteResolver.ContentWaitList, nullptr);
    EXPECT_NE(w.SiteResolver.CookieWaitList, nullptr);
    EXPECT_NE(QueueList, nullptr);
    // No content request and no update check is pending right after creation.
    EXPECT_EQ(w.SiteResolver.GetURIRequest, nullptr);
    EXPECT_EQ(UpdateCheckRequest, nullptr);
    EXPECT_EQ(InputDlgImeMode, imDontCare);
    EXPECT_TRUE(w.RegExp.IgnoreCase);
    EXPECT_TRUE(w.RegExp.Global);
    // The queue timer exists but stays idle until something starts it. Its period is 1000 ms.
    EXPECT_FALSE(w.TimerNextQueue->isActive());
    EXPECT_EQ(w.TimerNextQueue->interval(), 1000);
    EXPECT_EQ(platform::SessionUserAgent(), "TestAgent/1.0");
    EXPECT_FALSE(w.PanelWB->isVisibleTo(&w));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("VumbleDownloader"));
}

TEST_F(MainWndTest, TheWindowGrowsNoLargerThanDesignedAndTheLogHasItsSmallerFont)
{
    TMainWnd& w = Create();
    // The maximum size clamps any resize: asking for 2000×1500 leaves the window at 1280×770.
    EXPECT_EQ(w.maximumSize(), QSize(1280, 770));
    w.resize(2000, 1500);
    EXPECT_EQ(w.size(), QSize(1280, 770));
    EXPECT_EQ(w.font().pixelSize(), 12);
    EXPECT_EQ(w.MemoLog->font().pixelSize(), 11);
    EXPECT_EQ(w.MemoLog->font().family(), w.font().family());
}

TEST_F(MainWndTest, DestructionReleasesEverythingAndSavesOnlyWhenModified)
{
    // Two passes, unmodified and then modified. The file is removed before each pass, so its
    // existence after Destroy shows whether that pass saved.
    for (bool modified : { false, true }) {
        std::filesystem::remove(IniFile());
        TMainWnd& w = Create();
        AppConfig->Modified = modified;
        // The end that the destruction runs; the window still holds its site engine, whose lanes have gone.
        w.FormDestroy();
        EXPECT_EQ(w.SiteResolver.ContentWaitList, nullptr);
        EXPECT_EQ(w.SiteResolver.CookieWaitList, nullptr);
        Destroy();
        EXPECT_EQ(std::filesystem::exists(IniFile()), modified) << "modified " << modified;
        EXPECT_EQ(AppConfig, nullptr);
        EXPECT_EQ(MainWnd, nullptr);
        EXPECT_EQ(AsyncManager, nullptr);
        EXPECT_EQ(QueueList, nullptr);
    }
    // The file left by the modified pass holds the options section, so the save wrote real
    // content.
    EXPECT_NE(ReadWholeFile(IniFile()).find("[OPTIONS]"), std::string::npos);
}

TEST_F(MainWndTest, RequestsEndWhileTheQueueStillExists)
{
    std::atomic<bool> release { false };
    // Holds its reply for up to 200 × 25 ms = 5 s unless released. The request can therefore only
    // end through cancellation.
    TTestHttpServer server([&](const TTestRequest&, TTestConnection& c) {
        for (int i = 0; i < 200 && !release; ++i)
            c.SleepMs(25);
        c.Reply(200, "OK", "late");
    });
    TMainWnd& w = Create();
    bool done = false;
    bool queueExisted = false;
    // The completion records whether the queue, both lanes and the config still existed when it
    // ran. This shows that requests end before any of them is freed.
    AsyncManager->Request(
        server.Url("/slow"), "",
        [&](TAsyncReq*) {
            done = true;
            queueExisted = QueueList && w.SiteResolver.ContentWaitList && w.SiteResolver.CookieWaitList && AppConfig;
        },
        nullptr, 0, 0, amGet);
    ASSERT_TRUE(PumpUntil([&] { return server.RequestCount() == 1; }));
    // The server is released only after Destroy. The completion has therefore come from the
    // cancellation, not from a reply.
    Destroy();
    release = true;
    EXPECT_TRUE(done) << "the request is cancelled and its completion runs during the destruction";
    EXPECT_TRUE(queueExisted);
}

TEST_F(MainWndTest, UnreadableSettingsFileNeitherStopsTheStartNorTheEnd)
{
    // A folder under the settings name makes reading fail at creation and saving fail at the end.
    std::filesystem::create_directory(IniFile());
    TMainWnd& w = Create();
    EXPECT_TRUE(LogLines().join(QLatin1Char('\n')).contains(QStringLiteral("ERROR(FormCreate)")));
    // Forces the save, so the failing write is actually tried.
    AppConfig->Modified = true;
    // The end that the destruction runs: no box holds it, the failure is told in the log and on standard error.
    testing::internal::CaptureStderr();
    w.FormDestroy();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(TestPrompts().Messages().empty());
    EXPECT_TRUE(LogLines().join(QLatin1Char('\n')).contains(QStringLiteral("ERROR(FormDestroy)")));
    EXPECT_NE(err.find("ERROR(FormDestroy)"), std::string::npos) << err;
    Destroy();
}

// Box tells whether the failed save is reported in a message box rather than on standard error.
struct TUnsavableEndCase {
    const char* Name;
    std::function<void(TMainWnd&)> End;
    bool Box;
};

TEST_F(MainWndTest, SettingsThatCannotBeSavedShowTheirBoxOnlyAtAnEndTheWindowBegan)
{
    const TUnsavableEndCase cases[] = {
        { "the window closed", [](TMainWnd& w) { EXPECT_TRUE(w.close()); }, true },
        { "the exit command", [](TMainWnd& w) { w.ActionExit->trigger(); }, true },
        // The way of an end signal.
        { "closed without the question", [](TMainWnd& w) { EXPECT_TRUE(w.CloseWithoutQuestion()); }, false },
    };
    for (const TUnsavableEndCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TestPrompts().Reset();
        // remove_all, because the previous case left a folder under this name.
        std::filesystem::remove_all(IniFile());
        // UpdateCheck=0 keeps the first-run question away, so the only prompt is the failure box.
        WriteWholeFile(IniFile(), "[OPTIONS]\nUpdateCheck=0\n");
        TMainWnd& w = Create();
        w.show();
        AppConfig->Modified = true;
        // What the settings are saved to is a folder now.
        std::filesystem::remove(IniFile());
        std::filesystem::create_directory(IniFile());
        c.End(w);
        // Standard error is captured around Destroy, because the save runs there, after the end
        // path has been taken.
        testing::internal::CaptureStderr();
        Destroy();
        const std::string err = testing::internal::GetCapturedStderr();
        const auto messages = TestPrompts().Messages();
        if (c.Box) {
            // Box case: exactly one message, whose text has the error after a CRLF, and nothing on
            // standard error.
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_NE(messages[0].find("\r\nERROR(FormDestroy)"), std::string::npos) << messages[0];
            EXPECT_EQ(err.find("ERROR(FormDestroy)"), std::string::npos) << err;
        } else {
            EXPECT_TRUE(messages.empty());
            EXPECT_NE(err.find("ERROR(FormDestroy)"), std::string::npos) << err;
        }
    }
}

struct TProxyCase {
    bool UseProxy;
    const char* Server;
    // Expected is "server:port", or empty when no proxy is set.
    std::string Expected;
};

TEST_F(MainWndTest, ProxyIsSetAtStartOnlyWhenInForce)
{
    // Only UseProxy with a non-empty server sets a proxy, and the port is appended: "proxy.test"
    // with 8080 gives "proxy.test:8080". An empty server or UseProxy off leaves the session
    // direct.
    const TProxyCase cases[] = {
        { true, "proxy.test", "proxy.test:8080" },
        { true, "", "" },
        { false, "proxy.test", "" },
    };
    for (const TProxyCase& c : cases) {
        // Each case must start direct, or the previous case's proxy would still be read back.
        ClearSession();
        WriteWholeFile(IniFile(),
            std::string("[NET]\nUseProxy=") + (c.UseProxy ? "1" : "0") + "\nProxyServer=" + c.Server
                + "\nProxyPort=8080\n");
        Create();
        EXPECT_EQ(platform::SessionProxy(), c.Expected) << c.UseProxy << " " << c.Server;
        Destroy();
    }
}

struct TSettingsChangeCase {
    const char* Name;
    bool Modified;
    // WasInForce is the value handed to ApplyChangedSettings: whether a proxy was in force before
    // the change.
    bool WasInForce;
    bool UseProxy;
    const char* Server;
    std::string ExpectedProxy;
    bool Saved;
};

TEST_F(MainWndTest, SettingsChangeSetsOrClearsTheProxyAndSaves)
{
    // Unchanged touches neither the proxy nor the file. ProxyOn sets "new.test:3128".
    // ProxyOffAfterOne clears the proxy. ProxyOffWithoutOne has no server and no proxy in force,
    // so "old.test:1" stays. Every modified case saves, and every case leaves Modified false.
    const TSettingsChangeCase cases[] = {
        { "Unchanged", false, true, false, "", "old.test:1", false },
        { "ProxyOn", true, false, true, "new.test", "new.test:3128", true },
        { "ProxyOffAfterOne", true, true, false, "new.test", "", true },
        { "ProxyOffWithoutOne", true, false, true, "", "old.test:1", true },
    };
    TMainWnd& w = Create();
    for (const TSettingsChangeCase& c : cases) {
        std::filesystem::remove(IniFile());
        // A known old proxy before each case tells "left alone" apart from "cleared".
        w.SetSessionProxy("old.test:1");
        AppConfig->Modified = c.Modified;
        AppConfig->UseProxy = c.UseProxy;
        AppConfig->ProxyServer = c.Server;
        AppConfig->ProxyPort = 3128;
        w.ApplyChangedSettings(c.WasInForce);
        EXPECT_EQ(platform::SessionProxy(), c.ExpectedProxy) << c.Name;
        EXPECT_EQ(std::filesystem::exists(IniFile()), c.Saved) << c.Name;
        EXPECT_FALSE(AppConfig->Modified) << c.Name;
    }
}

TEST_F(MainWndTest, LogFollowsTheRulesOfTheLogBox)
{
    TMainWnd& w = Create();
    w.Log("");
    w.Log("a\r\nb");
    // An empty message adds an empty line, and a CRLF inside a message splits it into two lines.
    EXPECT_EQ(w.MemoLog->toPlainText(), QStringLiteral("VumbleDownloader Version 1.32\n\na\nb"));
}

struct TActionCase {
    const char* Name;
    const char* Caption;
    const char* Category;
    bool Enabled;
    // Image -1 means no image index and no icon (checked below).
    int Image;
    const char* Hint;
};

TEST_F(MainWndTest, ActionsAsDesigned)
{
    const TActionCase cases[] = {
        { "ActionRestart", "시작(&R)", "목록", false, 1, "시작" },
        { "ActionStop", "중지(&S)", "목록", false, 2, "중지" },
        { "ActionUp", "선택 항목을 위로 이동(&U)", "목록", false, 3, "선택 항목을 위로 이동" },
        { "ActionDown", "선택 항목을 아래로 이동(&D)", "목록", false, 4, "선택 항목을 아래로 이동" },
        { "ActionExit", "끝내기(&X)", "파일", true, -1, "끝내기" },
        { "ActionOpenNew", "새 URL 열기(&N)...", "파일", true, 0, "새 URL 열기" },
        { "ActionBugReport", "버그 리포트(&B)...", "도움말", true, -1, "버그 리포트" },
        { "ActionDelete", "선택 항목을 목록에서 지우기(&D)", "목록", false, 5, "선택 항목을 목록에서 지우기" },
        { "ActionCheckUpdate", "업데이트(&U)...", "도움말", true, -1, "업데이트" },
        { "ActionHelp", "도움말(&H)...", "도움말", true, 9, "도움말" },
        { "ActionVersion", "버전 정보(&V)...", "도움말", true, -1, "버전 정보" },
        { "ActionSetting", "설정(&Z)...", "도구", true, 8, "설정" },
        { "ActionStayOnTop", "항상 위(&T)", "표시", true, 7, "항상 위" },
        { "ActionToggleMenuBar", "메뉴 모음(&M)", "표시", true, -1, "메뉴 모음" },
        { "ActionToolBarFixed", "도구 모음 잠금(&F)", "표시", true, -1, "도구 모음 잠금" },
        { "ActionToggleLogPanel", "기록 창(&L)", "표시", true, -1, "기록 창" },
        { "ActionAddReg", "IE 오른쪽 누르기 메뉴에 추가(&A)", "도구", true, -1, "IE 오른쪽 누르기 메뉴에 추가" },
        { "ActionDelReg", "IE 오른쪽 누르기 메뉴에서 지우기(&B)", "도구", true, -1,
            "IE 오른쪽 누르기 메뉴에서 지우기" },
        { "ActionCBChain", "클립보드 감시(&C)", "도구", true, -1, "클립보드 감시" },
        { "ActionReget", "선택 항목을 다시 찾기(&G)", "목록", false, 6, "선택 항목을 다시 찾기" },
        { "ActionToggleToolBar", "도구 모음(&T)", "표시", true, -1, "도구 모음" },
        { "ActionOpenTandryBBS", "Tandry 게시판 열기(&J)...", "도움말", true, -1, "Tandry 게시판 열기" },
    };
    TMainWnd& w = Create();
    const QList<QAction*> actions = w.ActionList();
    // Checking the count first keeps the indexed loop inside the list. The table order is the
    // order ActionList returns.
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TActionCase& c = cases[i];
        const QAction* a = actions[static_cast<qsizetype>(i)];
        EXPECT_EQ(a->objectName(), QString::fromLatin1(c.Name));
        EXPECT_EQ(a->text(), QString::fromUtf8(c.Caption)) << c.Name;
        EXPECT_EQ(a->property("category").toString(), QString::fromUtf8(c.Category)) << c.Name;
        EXPECT_EQ(a->isEnabled(), c.Enabled) << c.Name;
        EXPECT_EQ(a->property("imageIndex").toInt(), c.Image) << c.Name;
        EXPECT_EQ(a->icon().isNull(), c.Image < 0) << c.Name;
        EXPECT_EQ(a->toolTip(), QString::fromUtf8(c.Hint)) << c.Name;
    }
}

// Separators become "-", so whole menu layouts compare as plain string lists.
QStringList Entries(const QList<QAction*>& actions)
{
    QStringList texts;
    for (const QAction* a : actions)
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

// Several entries carry captions of their own that differ from their action. For example, the list
// menu's delete entry uses &E while ActionDelete uses &D, and the help menu's update entry differs
// from ActionCheckUpdate.
TEST_F(MainWndTest, MenusToolBarAndPopupShowTheirOwnCaptionsInOrder)
{
    TMainWnd& w = Create();
    const QString line = QStringLiteral("-");
    EXPECT_EQ(Entries(w.MenuFile->actions()),
        (QStringList { QStringLiteral("새 URL 열기(&N)..."), line, QStringLiteral("끝내기(&X)") }));
    EXPECT_EQ(Entries(w.MenuView->actions()),
        (QStringList { QStringLiteral("도구 모음 잠금(&F)"), line, QStringLiteral("도구 모음(&T)"),
            QStringLiteral("기록 창(&L)"), line, QStringLiteral("테마 바꾸기(&X)"), line,
            QStringLiteral("항상 위(&M)") }));
    EXPECT_EQ(Entries(w.MenuList->actions()),
        (QStringList { QStringLiteral("시작(&R)"), QStringLiteral("중지(&S)"), line,
            QStringLiteral("선택 항목을 위로 이동(&U)"), QStringLiteral("선택 항목을 아래로 이동(&D)"),
            QStringLiteral("선택 항목을 목록에서 지우기(&E)"), QStringLiteral("선택 항목을 다시 찾기(&G)") }));
    EXPECT_EQ(Entries(w.MenuTool->actions()),
        (QStringList { QStringLiteral("설정(&Z)..."), line, QStringLiteral("클립보드 감시(&C)"), line,
            QStringLiteral("IE 오른쪽 누르기 메뉴에 추가(&A)"),
            QStringLiteral("IE 오른쪽 누르기 메뉴에서 지우기(&B)") }));
    EXPECT_EQ(Entries(w.MenuHelp->actions()),
        (QStringList { QStringLiteral("도움말(&H)..."), line, QStringLiteral("Tandry 게시판 열기(&J)..."), line,
            QStringLiteral("업데이트 확인(&U)..."), line, QStringLiteral("버그 리포트(&B)..."),
            QStringLiteral("버전 정보(&V)...") }));
    EXPECT_EQ(Entries(w.ToolbarToolBar->actions()),
        (QStringList { QStringLiteral("새 URL 열기"), QStringLiteral("시작(&R)"), QStringLiteral("중지(&S)"),
            QStringLiteral("선택 항목을 위로 이동(&U)"), QStringLiteral("선택 항목을 아래로 이동(&A)"),
            QStringLiteral("선택 항목을 목록에서 지우기(&D)"), QStringLiteral("선택 항목을 다시 찾기(&G)"),
            QStringLiteral("항상 위"), QStringLiteral("설정"), QStringLiteral("도움말") }));
    EXPECT_EQ(Entries(w.ListPopupMenu->actions()),
        (QStringList { QStringLiteral("시작(&R)"), QStringLiteral("중지(&S)"), line,
            QStringLiteral("선택 항목을 위로 이동(&U)"), QStringLiteral("선택 항목을 아래로 이동(&A)"),
            QStringLiteral("선택 항목을 목록에서 지우기(&D)"), QStringLiteral("선택 항목을 다시 찾기(&G)") }));
    EXPECT_EQ(w.ToolbarMainMenu->windowTitle(), QStringLiteral("메뉴 모음"));
    EXPECT_EQ(w.ToolbarToolBar->windowTitle(), QStringLiteral("도구 모음(&T)"));
    EXPECT_EQ(w.SpTBXDockablePanelLog->windowTitle(), QStringLiteral("기록"));
}

TEST_F(MainWndTest, EntriesWithTheirOwnCaptionFollowTheirAction)
{
    TMainWnd& w = Create();
    // The entry is a separate action from ActionDelete, yet it mirrors its enabled state and
    // forwards its trigger. The view menu's last entry mirrors the checked state of stay-on-top.
    QAction* entry = w.MenuList->actions()[5]; // "선택 항목을 목록에서 지우기(&E)"
    ASSERT_NE(entry, w.ActionDelete);
    EXPECT_FALSE(entry->isEnabled());
    w.ActionDelete->setEnabled(true);
    EXPECT_TRUE(entry->isEnabled());

    int triggered = 0;
    QObject::connect(w.ActionDelete, &QAction::triggered, [&] { ++triggered; });
    entry->trigger();
    EXPECT_EQ(triggered, 1);

    QAction* stayOnTop = w.MenuView->actions().last();
    w.ActionStayOnTop->setChecked(true);
    EXPECT_TRUE(stayOnTop->isChecked());
}

TEST_F(MainWndTest, SimpleCommandsOpenTheirAddresses)
{
    TMainWnd& w = Create();
    // An empty address opens nothing.
    w.OpenByBrowser("");
    EXPECT_TRUE(TestOpenedUrls().empty());

    w.OpenByBrowser("http://example.test/page");
    w.ActionOpenTandryBBS->trigger();
    w.ActionHelp->trigger();
    ASSERT_EQ(TestOpenedUrls().size(), 3u);
    EXPECT_EQ(TestOpenedUrls()[0], QUrl(QStringLiteral("http://example.test/page")));
    EXPECT_TRUE(TestOpenedUrls()[1].path().endsWith(QStringLiteral("/internet/8173/")));
    // Help opens help.txt in AppDir, which is the test's temporary folder here.
    EXPECT_EQ(TestOpenedUrls()[2], QUrl::fromLocalFile(QString::fromStdString(m_dir.File("help.txt"))));
}

TEST_F(MainWndTest, HelpOpensTheHelpFileThatTheBuildPutsBesideTheProgram)
{
    TMainWnd& w = Create();
    // The program folder of the program as built; the window's own files still go to the test's folder.
    const std::string appDir = AppConfig->AppDir;
    // AppDir is restored before any ASSERT can return early, so the rest of the test keeps the
    // temporary folder.
    AppConfig->AppDir = std::string(VUMBLE_BINARY_DIR) + "/";
    w.ActionHelp->trigger();
    AppConfig->AppDir = appDir;
    const std::string help = std::string(VUMBLE_BINARY_DIR) + "/help.txt";
    ASSERT_EQ(TestOpenedUrls().size(), 1u);
    EXPECT_EQ(TestOpenedUrls()[0], QUrl::fromLocalFile(QString::fromStdString(help)));
    ASSERT_TRUE(std::filesystem::exists(help));
    // The build's copy of help.txt must match the source file byte for byte.
    EXPECT_EQ(ReadWholeFile(help), ReadWholeFile(std::string(VUMBLE_SOURCE_DIR) + "/help.txt"));
}

TEST_F(MainWndTest, ExitClosesWithoutAQuestionWhenNothingDownloads)
{
    // A settings file, so the first-run offer asks nothing.
    WriteWholeFile(IniFile(), "[OPTIONS]\nUpdateCheck=0\n");
    TMainWnd& w = Create();
    w.show();
    w.ActionExit->trigger();
    EXPECT_FALSE(w.isVisible());
    // No prompt of any kind: not even a beep.
    EXPECT_TRUE(TestPrompts().Calls.empty());
}

TEST_F(MainWndTest, ClosingDuringADownloadAsksAndCancelsOnlyOnOk)
{
    std::atomic<bool> release { false };
    TTestHttpServer server([&](const TTestRequest&, TTestConnection& c) {
        // Promises 100,000,000 bytes, then sends 1000-byte pieces every 25 ms. It stops after 400
        // pieces (10 s), on release, or once a send fails because the client has gone.
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n");
        for (int i = 0; i < 400 && !release; ++i) {
            if (!c.Send(std::string(1000, 'x')))
                return;
            c.SleepMs(25);
        }
    });
    WriteWholeFile(IniFile(), "[OPTIONS]\nUpdateCheck=0\n");
    TMainWnd& w = Create();
    w.show();
    TVideoData* video = StartRunningDownload(server.Url("/media.flv"), m_dir.Path().string() + "/");
    ASSERT_NE(video, nullptr);
    w.TimerNextQueue->start();

    // The first exit is answered Cancel. The window, the timer, the busy thread and the item
    // status must all stay as they were.
    TestPrompts().Answers = { mrCancel };
    w.ActionExit->trigger();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(DownloadThread->IsBusy());
    EXPECT_TRUE(w.TimerNextQueue->isActive());
    EXPECT_EQ(video->Status, StatusDownloading);
    // Two calls: the exclamation beep, then the question itself.
    ASSERT_EQ(TestPrompts().Calls.size(), 2u);
    EXPECT_EQ(TestPrompts().Beeps(), std::vector<uint32_t> { MB_ICONEXCLAMATION });
    const auto& question = TestPrompts().Calls[1];
    EXPECT_EQ(question.Text, "파일을 내려받는 중입니다.\r\n끝내시겠습니까?");
    EXPECT_EQ(question.DlgType, TMsgDlgType::mtInformation);
    EXPECT_EQ(question.Buttons, mbOKCancel);

    // With OK, the window hides, the timer stops and the item is marked failed. The thread then
    // goes idle and is freed by Destroy.
    TestPrompts().Answers = { mrOk };
    w.ActionExit->trigger();
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.TimerNextQueue->isActive());
    EXPECT_EQ(video->Status, StatusFailed);
    EXPECT_TRUE(PumpUntil([] { return !DownloadThread->IsBusy(); }));
    Destroy();
    release = true;
    EXPECT_EQ(DownloadThread, nullptr);
}

struct TPrivacyCase {
    DWORD Template;
    bool Asks;
};

TEST_F(MainWndTest, CookiePrivacyAsksBelowMediumHighAndSetsMediumOnOk)
{
    TMainWnd& w = Create();
    // The question comes for no cookies, high, custom and advanced. Medium-high and the looser
    // levels pass without asking.
    const TPrivacyCase cases[] = {
        { PRIVACY_TEMPLATE_NO_COOKIES, true },
        { PRIVACY_TEMPLATE_HIGH, true },
        { PRIVACY_TEMPLATE_MEDIUM_HIGH, false },
        { PRIVACY_TEMPLATE_MEDIUM, false },
        { PRIVACY_TEMPLATE_MEDIUM_LOW, false },
        { PRIVACY_TEMPLATE_LOW, false },
        { PRIVACY_TEMPLATE_CUSTOM, true },
        { PRIVACY_TEMPLATE_ADVANCED, true },
    };
    auto read = [](DWORD type) {
        // 999 is left in place when the read fails, so a failed read cannot match an expected
        // template.
        DWORD t = 999;
        PrivacyGetZonePreferenceW(URLZONE_INTERNET, type, &t, nullptr, nullptr);
        return t;
    };
    for (const TPrivacyCase& c : cases) {
        for (int answer : { mrCancel, mrOk }) {
            // Every pass sets first party to the case's template and third party to high, so a
            // Cancel can be seen to leave both untouched.
            PrivacySetZonePreferenceW(URLZONE_INTERNET, PRIVACY_TYPE_FIRST_PARTY, c.Template, nullptr);
            PrivacySetZonePreferenceW(URLZONE_INTERNET, PRIVACY_TYPE_THIRD_PARTY, PRIVACY_TEMPLATE_HIGH, nullptr);
            TestPrompts().Reset();
            TestPrompts().Answers = { answer };
            const bool goOn = w.EnsureCookiePrivacy();
            if (!c.Asks) {
                EXPECT_TRUE(goOn) << c.Template;
                EXPECT_TRUE(TestPrompts().Calls.empty()) << c.Template;
                continue;
            }
            ASSERT_EQ(TestPrompts().Calls.size(), 2u) << c.Template;
            EXPECT_EQ(TestPrompts().Beeps(), std::vector<uint32_t> { MB_ICONEXCLAMATION });
            const auto& question = TestPrompts().Calls[1];
            EXPECT_EQ(question.DlgType, TMsgDlgType::mtWarning);
            EXPECT_EQ(question.Buttons, mbOKCancel);
            EXPECT_EQ(question.Text, "쿠키를 가져오기 때문에 IE의 개인 정보 설정을 보통으로 바꿉니다.\r\n계속하시겠습");
            EXPECT_EQ(goOn, answer == mrOk) << c.Template;
            // OK sets both first and third party to medium. Cancel keeps the template and high.
            const DWORD first = answer == mrOk ? PRIVACY_TEMPLATE_MEDIUM : c.Template;
            const DWORD third = answer == mrOk ? PRIVACY_TEMPLATE_MEDIUM : PRIVACY_TEMPLATE_HIGH;
            EXPECT_EQ(read(PRIVACY_TYPE_FIRST_PARTY), first) << c.Template;
            EXPECT_EQ(read(PRIVACY_TYPE_THIRD_PARTY), third) << c.Template;
        }
    }
    // The last OK of the loop leaves its change notice as the final log line.
    EXPECT_EQ(LogLines().last(), QStringLiteral("IE의 개인 정보 설정을 보통으로 바꿨습니"));
}

} // namespace
