// The five display commands: a flip of the setting only while the window is visible, what each applies, and
// the log panel's own close button.

#include "tests/app/shell/ShellTestWindow.h"

#include <QAction>
#include <QDockWidget>
#include <QToolBar>

#include <gtest/gtest.h>

#include <functional>

namespace {

// One row per display command: member pointers to the window's action, its execute slot and the
// config flag it flips, so each test loops over all five rows through w.*Action and
// AppConfig->*Setting.
struct TToggle {
    const char* Name;
    QAction* TMainWnd::*Action;
    void (TMainWnd::*Execute)();
    bool TConfig::*Setting;
    // Whether what the window shows agrees with the setting s.
    std::function<bool(TMainWnd& w, bool s)> Applied;
};

const std::vector<TToggle>& Toggles()
{
    // Function-local static: built on the first call and shared by every test in this file.
    static const std::vector<TToggle> toggles = {
        { "StayOnTop", &TMainWnd::ActionStayOnTop, &TMainWnd::ActionStayOnTopExecute, &TConfig::FormStayOnTop,
            [](TMainWnd& w, bool s) { return w.windowFlags().testFlag(Qt::WindowStaysOnTopHint) == s; } },
        { "MenuBar", &TMainWnd::ActionToggleMenuBar, &TMainWnd::ActionToggleMenuBarExecute,
            &TConfig::ShowToolbarMainMenu,
            [](TMainWnd& w, bool s) { return w.ToolbarMainMenu->isVisibleTo(&w) == s; } },
        { "ToolBarFixed", &TMainWnd::ActionToolBarFixed, &TMainWnd::ActionToolBarFixedExecute, &TConfig::ToolBarFixed,
            [](TMainWnd& w, bool s) {
                // ToolBarFixed works inversely: a fixed setting makes both toolbars and the log
                // dock unmovable, while the dock must keep its closable feature in either state so
                // its own close button still works.
                return w.ToolbarToolBar->isMovable() == !s && w.ToolbarMainMenu->isMovable() == !s
                    && w.SpTBXDockablePanelLog->features().testFlag(QDockWidget::DockWidgetMovable) == !s
                    && w.SpTBXDockablePanelLog->features().testFlag(QDockWidget::DockWidgetClosable);
            } },
        { "LogPanel", &TMainWnd::ActionToggleLogPanel, &TMainWnd::ActionToggleLogPanelExecute, &TConfig::ShowLogPanel,
            [](TMainWnd& w, bool s) { return w.SpTBXDockablePanelLog->isVisibleTo(&w) == s; } },
        { "ToolBar", &TMainWnd::ActionToggleToolBar, &TMainWnd::ActionToggleToolBarExecute,
            &TConfig::ShowToolBarToolBar, [](TMainWnd& w, bool s) { return w.ToolbarToolBar->isVisibleTo(&w) == s; } },
    };
    return toggles;
}

using DisplayToggleTest = TShellTest;

TEST_F(DisplayToggleTest, AtStartTheStoredSettingsApplyWithoutAFlip)
{
    // Every display setting is given in the startup text; applying them at creation must not mark
    // the config modified.
    TMainWnd& w
        = Create("FormStayOnTop=1\nToolBarFixed=1\nShowToolbarMainMenu=0\nShowLogPanel=0\nShowToolBarToolBar=0\n");
    EXPECT_FALSE(AppConfig->Modified);
    for (const TToggle& t : Toggles()) {
        SCOPED_TRACE(t.Name);
        // Each action's check state must mirror the loaded setting before anything is triggered.
        EXPECT_EQ((w.*t.Action)->isChecked(), AppConfig->*t.Setting);
    }
    EXPECT_TRUE(AppConfig->FormStayOnTop);
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(w.ToolbarToolBar->isMovable());
    EXPECT_FALSE(w.ToolbarToolBar->isVisibleTo(&w));
    // The menu bar and the log panel keep what the layout gave them (here the designed look): the commands
    // change their visibility only when they flip.
    EXPECT_TRUE(w.ToolbarMainMenu->isVisibleTo(&w));
    EXPECT_TRUE(w.SpTBXDockablePanelLog->isVisibleTo(&w));
}

TEST_F(DisplayToggleTest, AVisibleWindowFlipsTheSettingAndAppliesIt)
{
    TMainWnd& w = Create();
    w.show();
    for (const TToggle& t : Toggles()) {
        SCOPED_TRACE(t.Name);
        // Two rounds per command: the first flips the setting, the second flips it back, so both
        // directions are checked and the next row starts from the original state.
        for (int round = 0; round < 2; ++round) {
            // Cleared before each trigger so the Modified check below measures this single flip
            // only.
            AppConfig->Modified = false;
            const bool before = AppConfig->*t.Setting;
            (w.*t.Action)->trigger();
            EXPECT_EQ(AppConfig->*t.Setting, !before);
            EXPECT_TRUE(AppConfig->Modified);
            EXPECT_EQ((w.*t.Action)->isChecked(), !before);
            EXPECT_TRUE(t.Applied(w, !before));
            // No command may leave the window hidden; for StayOnTop this matters because Qt's
            // setWindowFlags hides a shown widget.
            EXPECT_TRUE(w.isVisible());
        }
    }
}

TEST_F(DisplayToggleTest, AHiddenWindowKeepsTheSettings)
{
    // CloseToTray=1 is set so that minimising takes the window out of view.
    TMainWnd& w = Create("CloseToTray=1\n");
    w.show();
    // In the tray.
    w.setWindowState(Qt::WindowMinimized);
    // Stops the test if minimising left the window visible, since the loop would then exercise the
    // visible path instead.
    ASSERT_FALSE(w.isVisible());
    for (const TToggle& t : Toggles()) {
        SCOPED_TRACE(t.Name);
        const bool before = AppConfig->*t.Setting;
        (w.*t.Execute)();
        (w.*t.Action)->trigger();
        // Both the direct slot call and the action trigger have run; neither may change the
        // setting or the check state while the window is hidden.
        EXPECT_EQ(AppConfig->*t.Setting, before);
        EXPECT_EQ((w.*t.Action)->isChecked(), before);
    }
    // Over all ten calls, nothing marked the config as changed.
    EXPECT_FALSE(AppConfig->Modified);
}

TEST_F(DisplayToggleTest, TheLogPanelsCloseButtonTurnsTheSettingOff)
{
    TMainWnd& w = Create();
    w.show();
    ASSERT_TRUE(w.SpTBXDockablePanelLog->isVisible());
    // close() returns true once the dock accepts the close; that must clear ShowLogPanel, uncheck
    // the action and mark the config modified, just as the command would.
    EXPECT_TRUE(w.SpTBXDockablePanelLog->close());
    EXPECT_FALSE(w.SpTBXDockablePanelLog->isVisible());
    EXPECT_FALSE(AppConfig->ShowLogPanel);
    EXPECT_FALSE(w.ActionToggleLogPanel->isChecked());
    EXPECT_TRUE(AppConfig->Modified);

    // The command then brings the panel back from the off state it was closed into.
    w.ActionToggleLogPanel->trigger();
    EXPECT_TRUE(w.SpTBXDockablePanelLog->isVisible());
    EXPECT_TRUE(AppConfig->ShowLogPanel);
}

TEST_F(DisplayToggleTest, FlippedSettingsAreSavedAtExit)
{
    TMainWnd& w = Create();
    w.show();
    w.ActionToggleToolBar->trigger();
    w.ActionStayOnTop->trigger();
    // Destroy runs the window's exit path; the next window must show the flipped tool bar and
    // stay-on-top values.
    Destroy();
    TMainWnd& again = Create("", false);
    EXPECT_FALSE(AppConfig->ShowToolBarToolBar);
    EXPECT_TRUE(AppConfig->FormStayOnTop);
    EXPECT_FALSE(again.ToolbarToolBar->isVisibleTo(&again));
    EXPECT_TRUE(again.ActionStayOnTop->isChecked());
}

} // namespace
