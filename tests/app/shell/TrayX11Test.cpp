// The window in the tray under a real X server: minimised to the tray it is unmapped (no task-bar entry), and
// never mapped on the way there; restored it is mapped again. The test starts its own Xvfb and runs itself
// there with Qt's X11 platform; inside, it reads the map state from the X server over a connection of its own,
// and plays the window manager where one is needed.

#include "platform/kernel/ProgramFile.h"
#include "tests/app/shell/ShellTestWindow.h"
#include "tests/common/ProgramRun.h"
#include "tests/qtmain/EventPump.h"

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Set in the run under Xvfb.
constexpr const char* InsideMarker = "VUMBLE_TRAY_X11";

// libxcb as Qt's X11 platform loads it, with a connection of the test's own.
class TXcb {
public:
    TXcb()
    {
        m_lib = dlopen("libxcb.so.1", RTLD_NOW);
        if (!m_lib)
            return;
        Load(m_connect, "xcb_connect");
        Load(m_hasError, "xcb_connection_has_error");
        Load(m_disconnect, "xcb_disconnect");
        Load(m_flush, "xcb_flush");
        Load(m_getAttributes, "xcb_get_window_attributes");
        Load(m_getAttributesReply, "xcb_get_window_attributes_reply");
        Load(m_changeAttributes, "xcb_change_window_attributes");
        Load(m_pollForEvent, "xcb_poll_for_event");
        Load(m_internAtom, "xcb_intern_atom");
        Load(m_internAtomReply, "xcb_intern_atom_reply");
        Load(m_changeProperty, "xcb_change_property");
        Load(m_unmapWindow, "xcb_unmap_window");
        if (m_connect && m_hasError && m_disconnect && m_flush && m_getAttributes && m_getAttributesReply
            && m_changeAttributes && m_pollForEvent && m_internAtom && m_internAtomReply && m_changeProperty
            && m_unmapWindow)
            m_c = m_connect(nullptr, nullptr);
        if (m_c && m_hasError(m_c)) {
            m_disconnect(m_c);
            m_c = nullptr;
        }
    }
    ~TXcb()
    {
        if (m_c)
            m_disconnect(m_c);
        if (m_lib)
            dlclose(m_lib);
    }
    TXcb(const TXcb&) = delete;
    TXcb& operator=(const TXcb&) = delete;

    [[nodiscard]] bool Connected() const { return m_c != nullptr; }

    // XCB_MAP_STATE_UNMAPPED, _UNVIEWABLE or _VIEWABLE; -1 when the window is not there.
    int MapState(xcb_window_t window)
    {
        xcb_get_window_attributes_reply_t* reply = m_getAttributesReply(m_c, m_getAttributes(m_c, window), nullptr);
        if (!reply)
            return -1;
        const int state = reply->map_state;
        std::free(reply);
        return state;
    }

    // From now on the window's maps are counted.
    void WatchMaps(xcb_window_t window)
    {
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        m_changeAttributes(m_c, window, XCB_CW_EVENT_MASK, &mask);
        m_flush(m_c);
        MapsSinceLastCall(window);
    }
    // How often the window was mapped since the last call.
    int MapsSinceLastCall(xcb_window_t window)
    {
        MapState(window); // a round trip: every event before it has arrived
        int maps = 0;
        while (xcb_generic_event_t* event = m_pollForEvent(m_c)) {
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY
                && reinterpret_cast<xcb_map_notify_event_t*>(event)->window == window)
                ++maps;
            std::free(event);
        }
        return maps;
    }

    // What a window manager does when the user minimises the window, and when it maps it again.
    void Iconify(xcb_window_t window)
    {
        SetWmState(window, 3);
        m_unmapWindow(m_c, window);
        m_flush(m_c);
    }
    void SetWmState(xcb_window_t window, uint32_t state)
    {
        const xcb_atom_t wmState = Atom("WM_STATE");
        const uint32_t data[] = { state, XCB_NONE };
        m_changeProperty(m_c, XCB_PROP_MODE_REPLACE, window, wmState, wmState, 32, 2, data);
        m_flush(m_c);
    }

private:
    template <typename F> void Load(F& f, const char* name) { f = reinterpret_cast<F>(dlsym(m_lib, name)); }
    xcb_atom_t Atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply
            = m_internAtomReply(m_c, m_internAtom(m_c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return atom;
    }

    void* m_lib = nullptr;
    xcb_connection_t* m_c = nullptr;
    decltype(&xcb_connect) m_connect = nullptr;
    decltype(&xcb_connection_has_error) m_hasError = nullptr;
    decltype(&xcb_disconnect) m_disconnect = nullptr;
    decltype(&xcb_flush) m_flush = nullptr;
    decltype(&xcb_get_window_attributes) m_getAttributes = nullptr;
    decltype(&xcb_get_window_attributes_reply) m_getAttributesReply = nullptr;
    decltype(&xcb_change_window_attributes) m_changeAttributes = nullptr;
    decltype(&xcb_poll_for_event) m_pollForEvent = nullptr;
    decltype(&xcb_intern_atom) m_internAtom = nullptr;
    decltype(&xcb_intern_atom_reply) m_internAtomReply = nullptr;
    decltype(&xcb_change_property) m_changeProperty = nullptr;
    decltype(&xcb_unmap_window) m_unmapWindow = nullptr;
};

class TrayX11Test : public TShellTest {
protected:
    [[nodiscard]] static bool InsideXServer() { return std::getenv(InsideMarker) != nullptr; }

    // Starts an Xvfb on a free display and runs this test there, in a process of its own.
    void RunUnderXvfb()
    {
        const std::string xvfbLog = m_dir.File("xvfb.txt");
        TRunningProgram xvfb(
            { "Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp" }, {}, xvfbLog);
        std::string display;
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (display.empty() && std::chrono::steady_clock::now() < deadline) {
            std::istringstream lines(ReadWholeFile(xvfbLog));
            for (std::string line; std::getline(lines, line);)
                if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
                    display = ":" + line;
            if (display.empty())
                std::this_thread::sleep_for(50ms);
        }
        ASSERT_FALSE(display.empty()) << ReadWholeFile(xvfbLog);

        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string output = m_dir.File("inside.txt");
        TRunningProgram inside(
            { ProgramFilePath(), std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name() },
            { "DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY", std::string(InsideMarker) + "=1" },
            output);
        ASSERT_TRUE(inside.Wait(120s)) << ReadWholeFile(output);
        EXPECT_EQ(inside.ExitCode(), 0) << ReadWholeFile(output);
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
