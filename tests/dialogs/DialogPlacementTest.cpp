// The settings dialog, the about box, the update notice and the bug report open in the middle of the screen
// the main window is on, not on the main window. The test runs itself again on an offscreen desktop of two
// screens side by side, with window frames.

#include "app/qt/Prompts.h"
#include "app/window/MainWnd.h"
#include "dialogs/UpdateDlg.h"
#include "tests/app/window/TestMainWindow.h"
#include "tests/common/ProgramRun.h"
#include "tests/common/TempDir.h"
#include "tests/qtmain/EventPump.h"
#include "tests/qtmain/ScriptedPrompts.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

constexpr const char* InsideMarker = "VUMBLE_TWO_SCREENS";

struct TDialogCase {
    const char* Name;
    std::function<void(TMainWnd&)> Open;
};

TEST(DialogPlacementTest, DialogsOpenInTheMiddleOfTheScreenTheMainWindowIsOn)
{
    if (!std::getenv(InsideMarker)) {
        TTempDir dir;
        const std::string config = dir.File("screens.json");
        WriteWholeFile(config,
            R"({ "windowFrameMargins": true, "screens": [
                 { "name": "left", "x": 0, "y": 0, "width": 1024, "height": 768 },
                 { "name": "right", "x": 1024, "y": 0, "width": 800, "height": 600 } ] })");
        const std::string output = dir.File("inside.txt");
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        TRunningProgram inside({ std::filesystem::read_symlink("/proc/self/exe").string(),
                                   std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name() },
            { "QT_QPA_PLATFORM=offscreen:configfile=" + config, std::string(InsideMarker) + "=1" }, output);
        ASSERT_TRUE(inside.Wait(std::chrono::seconds(120))) << ReadWholeFile(output);
        EXPECT_EQ(inside.ExitCode(), 0) << ReadWholeFile(output);
        return;
    }

    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    const TDialogCase cases[] = {
        { "Settings", [](TMainWnd& w) { w.ActionSetting->trigger(); } },
        { "About", [](TMainWnd& w) { w.ActionVersion->trigger(); } },
        { "UpdateNotice",
            [](TMainWnd& w) {
                TUpdateDlg notice(&w);
                ShowModal(notice);
            } },
        { "BugReport", [](TMainWnd& w) { w.ActionBugReport->trigger(); } },
    };
    TTestMainWindow main;
    TMainWnd& w = main.Create();
    w.show();
    for (QScreen* screen : screens) {
        SCOPED_TRACE(screen->name().toStdString());
        // In a corner of the screen, where a dialog centred on the window would stand off the screen's middle.
        w.move(screen->geometry().topLeft() + QPoint(10, 10));
        ASSERT_TRUE(PumpUntil([&] { return w.screen() == screen; }, 5000));
        const QRect area = screen->availableGeometry();
        for (const TDialogCase& c : cases) {
            SCOPED_TRACE(c.Name);
            QRect frame;
            TestPrompts().DialogScripts.push_back([&](QDialog& d) { frame = d.frameGeometry(); });
            c.Open(w);
            ASSERT_TRUE(frame.isValid());
            EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y();
            // As much room on either side, up to the odd pixel.
            EXPECT_LE(std::abs((frame.left() - area.left()) - (area.right() - frame.right())), 1);
            EXPECT_LE(std::abs((frame.top() - area.top()) - (area.bottom() - frame.bottom())), 1);
        }
    }
}

} // namespace
