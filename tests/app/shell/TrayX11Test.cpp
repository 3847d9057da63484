// The window in the tray under a real X server: minimised to the tray it is unmapped (no task-bar entry), and
// never mapped on the way there; restored it is mapped again. The test starts its own Xvfb and runs itself
// there with Qt's X11 platform; inside, it reads the map state from the X server over a connection of its own,
// and plays the window manager where one is needed.

#include "tests/app/shell/ShellTestWindow.h"
#include "tests/common/XServer.h"
#include "tests/qtmain/EventPump.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Set in the run under Xvfb.
constexpr const char* InsideMarker = "VUMBLE_TRAY_X11";

class TrayX11Test : public TShellTest {
protected:
    [[nodiscard]] static bool InsideXServer() { return std::getenv(InsideMarker) != nullptr; }

    // Runs this test on an X server of its own, in a process of its own.
    void RunUnderXvfb()
    {
        const TXServer server(m_dir.Path().string(), false);
        RunCurrentTestOn(server, InsideMarker, m_dir.File("inside.txt"));
    }

    void ClickTrayIcon()
    {
        const HWND icon = W().TrayIcon->Window();
        platform::SendMessageA(icon, TrayCallbackMessage, reinterpret_cast<WPARAM>(icon), WM_LBUTTONUP);
    }
};

TEST_F(TrayX11Test, InTheTrayTheWindowIsUnmappedAndRestoredItIsMappedAgain)
{
    if (!InsideXServer())
        return RunUnderXvfb();

    TXcb x;
    ASSERT_TRUE(x.Connected());
    for (const bool byWindowManager : { false, true }) {
        SCOPED_TRACE(byWindowManager ? "minimised by the window manager" : "minimised by the program");
        TMainWnd& w = Create("CloseToTray=1\n");
        w.show();
        const auto window = static_cast<xcb_window_t>(w.winId());
        ASSERT_TRUE(PumpUntil([&] { return x.MapState(window) == XCB_MAP_STATE_VIEWABLE; }));
        x.WatchMaps(window);

        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round);
            if (byWindowManager)
                x.Iconify(window);
            else
                w.setWindowState(w.windowState() | Qt::WindowMinimized);
            ASSERT_TRUE(PumpUntil([&] { return w.TrayIcon->Visible(); }));
            // Whatever Qt still has queued has its turn.
            PumpFor(300);
            EXPECT_FALSE(w.isVisible());
            EXPECT_EQ(x.MapState(window), XCB_MAP_STATE_UNMAPPED);
            EXPECT_EQ(x.MapsSinceLastCall(window), 0);

            ClickTrayIcon();
            ASSERT_TRUE(PumpUntil([&] { return x.MapState(window) == XCB_MAP_STATE_VIEWABLE; }));
            if (byWindowManager)
                x.SetWmState(window, 1);
            PumpFor(300);
            EXPECT_EQ(x.MapState(window), XCB_MAP_STATE_VIEWABLE);
            EXPECT_TRUE(w.isVisible());
            EXPECT_FALSE(w.isMinimized());
            EXPECT_FALSE(w.TrayIcon->Visible());
            x.MapsSinceLastCall(window);
        }
        Destroy();
        // The window waited in the tray and came back: the next start opens it as it was.
        EXPECT_NE(ReadWholeFile(Dir() + "layout.ini").find("WindowState=0\n"), std::string::npos);
    }
}

} // namespace
