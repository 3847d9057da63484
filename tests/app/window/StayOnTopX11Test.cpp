// "항상 위" under a real window manager: the window opens where it was closed however often it is started, and
// switching it while the window is shown neither moves the window nor changes what the layout stores. Each
// test starts its own Xvfb with openbox; the starts and closes run the built program, the switch runs the
// window in a process of its own on that display. Positions are read from the X server.

#include "queue/IniFile.h"
#include "tests/app/shell/ShellTestWindow.h"
#include "tests/common/ProgramRun.h"
#include "tests/common/XServer.h"
#include "tests/qtmain/EventPump.h"

#include <QAction>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Set in the run under Xvfb.
constexpr const char* InsideMarker = "VUMBLE_STAY_ON_TOP_X11";

struct TPlace {
    int Left = -1;
    int Top = -1;
    bool operator==(const TPlace&) const = default;
};

void PrintTo(const TPlace& p, std::ostream* os)
{
    *os << "(" << p.Left << ", " << p.Top << ")";
}

TPlace StoredPlace(const std::string& layoutFile)
{
    TIniFile layout(layoutFile);
    return { layout.ReadInteger("ExtraOptions", "Left", -1), layout.ReadInteger("ExtraOptions", "Top", -1) };
}

bool Above(TXcb& x, xcb_window_t window)
{
    const std::vector<uint32_t> states = x.Property(window, "_NET_WM_STATE");
    return std::find(states.begin(), states.end(), x.Atom("_NET_WM_STATE_ABOVE")) != states.end();
}

// The window (as `window` finds it at the moment) is shown in the frame the window manager gave it, and stays
// where it is for a moment: where it opened, with anything the program still had queued done.
bool Settled(TXcb& x, const std::function<xcb_window_t()>& window, TPlace& place, const std::function<void(int)>& wait)
{
    for (int tries = 0; tries < 300; ++tries) {
        const xcb_window_t w = window();
        TPlace now;
        if (w != XCB_NONE && x.MapState(w) == XCB_MAP_STATE_VIEWABLE && !x.Property(w, "_NET_FRAME_EXTENTS").empty()
            && x.Position(w, now.Left, now.Top)) {
            wait(500);
            TPlace later;
            if (window() == w && x.Position(w, later.Left, later.Top) && later == now) {
                place = now;
                return true;
            }
        } else {
            wait(100);
        }
    }
    return false;
}

TEST(StayOnTopX11Test, TenStartsAndClosesLeaveTheWindowWhereItWas)
{
    TProgramFolder folder;
    const TXServer server(folder.Dir().Path().string(), true);
    ASSERT_FALSE(server.Display().empty()) << server.Log();
    TXcb x(server.Display().c_str());
    ASSERT_TRUE(x.Connected());
    WriteWholeFile(folder.Ini(), "[OPTIONS]\nUpdateCheck=0\nFormStayOnTop=1\n");
    const auto environment
        = folder.Environment({ "DISPLAY=" + server.Display(), "QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY" });
    const std::string output = folder.File("output.txt");
    const auto sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };

    TPlace first;
    for (int start = 1; start <= 10; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        TRunningProgram program({ folder.Program() }, environment, output);
        const auto window = [&] { return x.ClientOf(program.Pid()); };
        TPlace shown;
        ASSERT_TRUE(Settled(x, window, shown, sleep)) << ReadWholeFile(output);
        EXPECT_TRUE(Above(x, window()));
        ASSERT_TRUE(program.Signal(SIGTERM));
        ASSERT_TRUE(program.Wait(30s)) << ReadWholeFile(output);
        EXPECT_EQ(program.ExitCode(), 0) << ReadWholeFile(output);

        const TPlace stored = StoredPlace(folder.File("layout.ini"));
        EXPECT_EQ(stored, shown);
        if (start == 1)
            first = stored;
        EXPECT_EQ(stored, first);
    }
}

class StayOnTopX11InsideTest : public TShellTest {
protected:
    [[nodiscard]] static bool InsideXServer() { return std::getenv(InsideMarker) != nullptr; }
    void RunWithWindowManager()
    {
        const TXServer server(m_dir.Path().string(), true);
        RunCurrentTestOn(server, InsideMarker, m_dir.File("inside.txt"));
    }
};

TEST_F(StayOnTopX11InsideTest, SwitchingItNeitherMovesTheWindowNorWhatIsStored)
{
    if (!InsideXServer())
        return RunWithWindowManager();

    TXcb x;
    ASSERT_TRUE(x.Connected());
    for (const bool onAtStart : { false, true }) {
        SCOPED_TRACE(onAtStart ? "on at start" : "off at start");
        TMainWnd& w = Create(onAtStart ? "FormStayOnTop=1\n" : "FormStayOnTop=0\n");
        w.show();
        // The native window may be made anew when its flags change (the widget's winId() keeps the old one).
        const auto window = [&] { return static_cast<xcb_window_t>(w.windowHandle()->winId()); };
        const auto pump = [](int ms) { PumpFor(ms); };
        TPlace before;
        ASSERT_TRUE(Settled(x, window, before, pump));
        EXPECT_EQ(Above(x, window()), onAtStart);

        bool on = onAtStart;
        for (int round = 1; round <= 3; ++round) {
            SCOPED_TRACE(round);
            w.ActionStayOnTop->trigger();
            on = !on;
            ASSERT_TRUE(PumpUntil([&] { return Above(x, window()) == on; }));
            TPlace now;
            ASSERT_TRUE(Settled(x, window, now, pump));
            EXPECT_EQ(now, before);
            // Where the window believes it is, which the layout stores.
            EXPECT_EQ((TPlace { w.geometry().left(), w.geometry().top() }), before);
            EXPECT_TRUE(w.isVisible());
        }
        Destroy();
        EXPECT_EQ(StoredPlace(Dir() + "layout.ini"), before);
    }
}

} // namespace
