// The tray icon component and the main window's life in the tray. There is no notification area offscreen:
// the component keeps its state and handles its messages all the same.

#include "app/shell/KvTrayIcon.h"
#include "app/shell/Startup.h"
#include "tests/app/shell/ShellTestWindow.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

struct TClick {
    TMouseButton Button;
    int X;
    int Y;
    TShiftState Shift;
};

class TrayIconTest : public ::testing::Test {
protected:
    TrayIconTest()
    {
        m_icon.PopupMenu = &m_menu;
        m_menu.addAction(QStringLiteral("item"));
        m_icon.OnMouseUp = [this](TKvTrayIcon* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
            EXPECT_EQ(Sender, &m_icon);
            m_clicks.push_back({ Button, X, Y, Shift });
            if (m_throw)
                throw std::runtime_error("handler failed");
        };
        QCursor::setPos(30, 40);
    }
    ~TrayIconTest() override { m_menu.hide(); }

    LRESULT Send(WPARAM wParam, LPARAM lParam, UINT msg = TrayCallbackMessage)
    {
        return platform::SendMessageA(m_icon.Window(), msg, wParam, lParam);
    }
    [[nodiscard]] WPARAM Id() const { return reinterpret_cast<WPARAM>(m_icon.Window()); }

    QWidget m_owner;
    QMenu m_menu { &m_owner };
    TKvTrayIcon m_icon { nullptr };
    std::vector<TClick> m_clicks;
    bool m_throw = false;
};

TEST_F(TrayIconTest, ShowAndHideReachTheNotificationAreaOnceEach)
{
    EXPECT_FALSE(m_icon.Visible());
    m_icon.HideIcon();
    EXPECT_EQ(m_icon.ShellDeletes(), 0);
    m_icon.ShowIcon();
    m_icon.ShowIcon();
    m_icon.SetVisible(true);
    EXPECT_TRUE(m_icon.Visible());
    EXPECT_EQ(m_icon.ShellAdds(), 1);
    m_icon.SetVisible(false);
    m_icon.HideIcon();
    EXPECT_FALSE(m_icon.Visible());
    EXPECT_EQ(m_icon.ShellDeletes(), 1);

    // A notification area that came back has forgotten a shown icon, and is told again; a hidden one stays.
    Send(0, 0, TaskbarCreatedMessage());
    EXPECT_EQ(m_icon.ShellAdds(), 1);
    m_icon.ShowIcon();
    Send(0, 0, TaskbarCreatedMessage());
    EXPECT_EQ(m_icon.ShellAdds(), 3);
    EXPECT_TRUE(m_icon.Visible());
}

TEST_F(TrayIconTest, ItsWindowIsFoundByClassAndTextAndGoesWithIt)
{
    HWND window = nullptr;
    {
        TKvTrayIcon icon(nullptr);
        window = icon.Window();
        bool found = false;
        for (const platform::TWindowInfo& w : platform::ThreadWindows())
            found = found || (w.Wnd == window && w.ClassName == "TPUtilWindow" && w.Text == "KvTrayIcon");
        EXPECT_TRUE(found);
        icon.ShowIcon();
    }
    EXPECT_FALSE(platform::IsThreadWindow(window));
}

TEST_F(TrayIconTest, TheTipIsTheTitleCutTo63Characters)
{
    EXPECT_EQ(m_icon.Tip(), QStringLiteral("VumbleDownloader"));
    const QString saved = QApplication::applicationDisplayName();
    struct TTipCase {
        QString Title;
        QString Tip;
    };
    const QString sixtyTwo(62, QLatin1Char('t'));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xAC"); // one character, two UTF-16 units
    const TTipCase cases[] = {
        { sixtyTwo + QStringLiteral("a"), sixtyTwo + QStringLiteral("a") },
        { sixtyTwo + QStringLiteral("abc"), sixtyTwo + QStringLiteral("a") },
        { sixtyTwo + emoji + QStringLiteral("z"), sixtyTwo },
    };
    for (const TTipCase& c : cases) {
        QApplication::setApplicationDisplayName(c.Title);
        TKvTrayIcon icon(nullptr);
        EXPECT_EQ(icon.Tip(), c.Tip) << c.Title.toStdString();
    }
    QApplication::setApplicationDisplayName(saved);
}

TEST_F(TrayIconTest, ButtonReleasesAreReportedAndTheRightOneShowsTheMenu)
{
    EXPECT_EQ(Send(Id(), WM_LBUTTONUP), 0);
    ASSERT_EQ(m_clicks.size(), 1u);
    EXPECT_EQ(m_clicks[0].Button, TMouseButton::mbLeft);
    EXPECT_EQ(m_clicks[0].X, 30);
    EXPECT_EQ(m_clicks[0].Y, 40);
    EXPECT_FALSE(m_menu.isVisible());

    Send(Id(), WM_RBUTTONUP);
    ASSERT_EQ(m_clicks.size(), 2u);
    EXPECT_EQ(m_clicks[1].Button, TMouseButton::mbRight);
    EXPECT_TRUE(m_menu.isVisible());
    m_menu.hide();

    // Presses, moves, double clicks and another icon's messages report nothing.
    for (const LPARAM other : { WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_LBUTTONDBLCLK })
        Send(Id(), other);
    Send(Id() + 4, WM_LBUTTONUP);
    Send(Id(), WM_LBUTTONUP, TrayCallbackMessage + 1);
    EXPECT_EQ(m_clicks.size(), 2u);
    EXPECT_FALSE(m_menu.isVisible());

    // Without a cursor position nothing is reported, and no menu comes.
    QCursor::setPos(-1, -1);
    Send(Id(), WM_RBUTTONUP);
    EXPECT_EQ(m_clicks.size(), 2u);
    EXPECT_FALSE(m_menu.isVisible());
}

struct TKeysCase {
    const char* Name;
    Qt::KeyboardModifiers Held;
    TShiftState Shift;
};

TEST_F(TrayIconTest, AClickReportsTheShiftCtrlAndAltKeysHeldDown)
{
    const TKeysCase cases[] = {
        { "None", Qt::NoModifier, 0 },
        { "Shift", Qt::ShiftModifier, ssShift },
        { "Ctrl", Qt::ControlModifier, ssCtrl },
        { "Alt", Qt::AltModifier, ssAlt },
        { "AllThree", Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier, ssShift | ssCtrl | ssAlt },
    };
    m_owner.show();
    QWindow* window = m_owner.windowHandle();
    ASSERT_NE(window, nullptr);
    for (const TKeysCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The keys go down as the desktop reports them, and stay down during the click.
        QTest::keyPress(window, Qt::Key_Meta, c.Held);
        Send(Id(), WM_LBUTTONUP);
        // A release that reports no key down any more.
        QTest::keyRelease(window, Qt::Key_Meta, Qt::NoModifier);
        ASSERT_FALSE(m_clicks.empty());
        EXPECT_EQ(m_clicks.back().Shift, c.Shift);
    }
    EXPECT_EQ(QGuiApplication::queryKeyboardModifiers(), Qt::NoModifier);
}

TEST_F(TrayIconTest, AFailingHandlerGivesAnErrorBox)
{
    m_throw = true;
    EXPECT_EQ(Send(Id(), WM_LBUTTONUP), 0);
    EXPECT_EQ(TestPrompts().Messages(), std::vector<std::string> { "handler failed" });
}

// ---- The main window in the tray

using TrayWindowTest = TShellTest;

class TCloseCounter final : public QObject {
public:
    int Count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            ++Count;
        return false;
    }
};

TEST_F(TrayWindowTest, MinimisingWithCloseToTrayHidesTheWindowAndAClickBringsItBack)
{
    TMainWnd& w = Create("CloseToTray=1\n");
    EXPECT_FALSE(w.TrayIcon->Visible());
    EXPECT_EQ(w.TrayIcon->PopupMenu, w.PopupTaskTray);
    w.show();
    w.setWindowState(Qt::WindowMinimized);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.TrayIcon->Visible());

    // The left click, as the notification area or a second start sends it.
    const WPARAM id = reinterpret_cast<WPARAM>(w.TrayIcon->Window());
    platform::SendMessageA(w.TrayIcon->Window(), TrayCallbackMessage, id, WM_LBUTTONUP);
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.isMinimized());
    EXPECT_FALSE(w.TrayIcon->Visible());

    // The right click only shows the menu.
    w.setWindowState(Qt::WindowMinimized);
    platform::SendMessageA(w.TrayIcon->Window(), TrayCallbackMessage, id, WM_RBUTTONUP);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.PopupTaskTray->isVisible());
    w.PopupTaskTray->hide();

    w.PopupTaskTrayRestore->trigger();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.TrayIcon->Visible());
}

TEST_F(TrayWindowTest, WithoutCloseToTrayMinimisingIsOrdinary)
{
    TMainWnd& w = Create("CloseToTray=0\n");
    w.show();
    w.setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.TrayIcon->Visible());
    EXPECT_EQ(w.TrayIcon->ShellAdds(), 0);
}

TEST_F(TrayWindowTest, WithoutANotificationAreaMinimisingIsOrdinaryEvenWithCloseToTray)
{
    TKvTrayIcon::SetTrayAvailableOverride(false);
    TMainWnd& w = Create("CloseToTray=1\n");
    w.show();
    w.setWindowState(Qt::WindowMinimized);
    TKvTrayIcon::SetTrayAvailableOverride(true);
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.TrayIcon->Visible());
    EXPECT_EQ(w.TrayIcon->ShellAdds(), 0);
}

TEST_F(TrayWindowTest, TheMenuRestoresOrEndsTheProgram)
{
    TMainWnd& w = Create("CloseToTray=1\n");
    QStringList entries;
    for (const QAction* a : w.PopupTaskTray->actions())
        entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(entries,
        (QStringList {
            QStringLiteral("원래 크기로 복원(&R)"), QStringLiteral("-"), QStringLiteral("프로그램 끝내기(&X)") }));

    w.show();
    w.setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(w.TrayIcon->Visible());
    TCloseCounter closes;
    w.installEventFilter(&closes);
    w.PopupTaskTrayClose->trigger();
    EXPECT_EQ(closes.Count, 1);
    EXPECT_FALSE(w.TrayIcon->Visible());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.TrayIcon->ShellDeletes(), 1);
    // The window waited in the tray, not minimised: the next start opens it as it was.
    Destroy();
    EXPECT_NE(ReadWholeFile(Dir() + "layout.ini").find("WindowState=0\n"), std::string::npos);
}

TEST_F(TrayWindowTest, EndingFromTheTrayDuringADownloadAsksAndEndsOnlyOnceTheWindowClosed)
{
    TMainWnd& w = CreateWithoutProxy("CloseToTray=1\n");
    w.show();
    TVideoData* video = StartSlowDownload();
    w.setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(w.TrayIcon->Visible());
    EndProgramWhenClosed(w);
    size_t promptsWhenClosed = 0;
    QObject::connect(&w, &TMainWnd::Closed, &w, [&] { promptsWhenClosed = TestPrompts().Calls.size(); });
    // The question's modal loop: whatever is queued runs while it is open.
    TestPrompts().WhileOpen = [](const TScriptedPrompts::TCall& call) {
        if (call.Kind == TScriptedPrompts::TKind::MessageDlg)
            PumpFor(300);
    };
    // The program's own loop, which only the program's end leaves with 0.
    const auto runProgramLoop = [&] {
        QObject context;
        QTimer::singleShot(0, &context, [&] { w.PopupTaskTrayClose->trigger(); });
        QTimer::singleShot(2000, &context, [] { QCoreApplication::exit(1); });
        return QApplication::exec();
    };

    // Cancel: the program, the download and the icon stay.
    TestPrompts().Answers = { mrCancel };
    EXPECT_EQ(runProgramLoop(), 1);
    ASSERT_EQ(TestPrompts().Messages(), std::vector<std::string> { "파일을 내려받는 중입니다.\r\n끝내시겠습니까?" });
    EXPECT_EQ(promptsWhenClosed, 0u);
    EXPECT_TRUE(DownloadThread->IsBusy());
    EXPECT_EQ(video->Status, StatusDownloading);
    EXPECT_FALSE(w.isVisible());
    // Still waiting in the tray, it can be brought back from there.
    EXPECT_TRUE(w.TrayIcon->Visible());

    // OK: the download is cancelled, the window closes, and then the program ends.
    TestPrompts().Reset();
    TestPrompts().Answers = { mrOk };
    EXPECT_EQ(runProgramLoop(), 0);
    EXPECT_EQ(TestPrompts().Messages().size(), 1u);
    EXPECT_EQ(promptsWhenClosed, TestPrompts().Calls.size());
    EXPECT_EQ(video->Status, StatusFailed);
    EXPECT_FALSE(w.TrayIcon->Visible());
}

} // namespace
