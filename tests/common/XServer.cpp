/*
 * Loads libxcb at run time with dlopen and resolves every function it uses into a member pointer.
 * The connection is opened only when all of them resolved, so Connected() is false for a missing
 * library, a missing symbol or a refused display alike. Each query sends its request, blocks for
 * the reply and frees the reply with free. TXServer starts Xvfb and reads the display number Xvfb
 * writes into its log. When asked, it also starts openbox and accepts the display only once a TXcb
 * sees the window manager announced on the root window. RunCurrentTestOn reruns the current test
 * in a child process on that display.
 */
#include "tests/common/XServer.h"

#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;

// dlsym's result is cast to the member's own pointer type. A missing symbol leaves the member
// null, and the constructor checks for that before connecting.
template <typename F> void TXcb::Load(F& f, const char* name)
{
    f = reinterpret_cast<F>(dlsym(m_lib, name));
}

TXcb::TXcb(const char* display)
{
    m_lib = dlopen("libxcb.so.1", RTLD_NOW);
    if (!m_lib)
        return;
    Load(m_connect, "xcb_connect");
    Load(m_hasError, "xcb_connection_has_error");
    Load(m_disconnect, "xcb_disconnect");
    Load(m_flush, "xcb_flush");
    Load(m_getSetup, "xcb_get_setup");
    Load(m_rootsIterator, "xcb_setup_roots_iterator");
    Load(m_getAttributes, "xcb_get_window_attributes");
    Load(m_getAttributesReply, "xcb_get_window_attributes_reply");
    Load(m_changeAttributes, "xcb_change_window_attributes");
    Load(m_pollForEvent, "xcb_poll_for_event");
    Load(m_internAtom, "xcb_intern_atom");
    Load(m_internAtomReply, "xcb_intern_atom_reply");
    Load(m_changeProperty, "xcb_change_property");
    Load(m_getProperty, "xcb_get_property");
    Load(m_getPropertyReply, "xcb_get_property_reply");
    Load(m_propertyValue, "xcb_get_property_value");
    Load(m_propertyValueLength, "xcb_get_property_value_length");
    Load(m_translate, "xcb_translate_coordinates");
    Load(m_translateReply, "xcb_translate_coordinates_reply");
    Load(m_unmapWindow, "xcb_unmap_window");
    Load(m_sendEvent, "xcb_send_event");
    // Connects only when every pointer resolved, because the other methods call them without
    // checking.
    if (m_connect && m_hasError && m_disconnect && m_flush && m_getSetup && m_rootsIterator && m_getAttributes
        && m_getAttributesReply && m_changeAttributes && m_pollForEvent && m_internAtom && m_internAtomReply
        && m_changeProperty && m_getProperty && m_getPropertyReply && m_propertyValue && m_propertyValueLength
        && m_translate && m_translateReply && m_unmapWindow && m_sendEvent)
        m_c = m_connect(display, nullptr);
    // xcb_connect returns a connection object even when it fails, so only xcb_connection_has_error
    // tells a failure apart; a failed connection is dropped and left null.
    if (m_c && m_hasError(m_c)) {
        m_disconnect(m_c);
        m_c = nullptr;
    }
    // Takes the root window of the first screen the server reports.
    if (m_c)
        m_root = m_rootsIterator(m_getSetup(m_c)).data->root;
}

// Disconnects before dlclose, since xcb_disconnect's code lives in the library being closed.
TXcb::~TXcb()
{
    if (m_c)
        m_disconnect(m_c);
    if (m_lib)
        dlclose(m_lib);
}

int TXcb::MapState(xcb_window_t window)
{
    // Sends the request and waits for its reply in one step. A window that no longer exists gives
    // no reply, and so the result is -1.
    xcb_get_window_attributes_reply_t* reply = m_getAttributesReply(m_c, m_getAttributes(m_c, window), nullptr);
    if (!reply)
        return -1;
    const int state = reply->map_state;
    // xcb allocates each reply with malloc, so the caller frees it.
    std::free(reply);
    return state;
}

void TXcb::WatchMaps(xcb_window_t window)
{
    // Structure-notify events make the server send this connection a MapNotify event each time the
    // window is mapped.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    m_changeAttributes(m_c, window, XCB_CW_EVENT_MASK, &mask);
    m_flush(m_c);
    // Drains and discards whatever has queued so far, so that counting starts from zero at this
    // call.
    MapsSinceLastCall(window);
}

int TXcb::MapsSinceLastCall(xcb_window_t window)
{
    MapState(window); // a round trip: every event before it has arrived
    int maps = 0;
    while (xcb_generic_event_t* event = m_pollForEvent(m_c)) {
        // Masking with 0x7f clears the bit X sets on events delivered through SendEvent, so
        // synthetic map notices are counted as well.
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY
            && reinterpret_cast<xcb_map_notify_event_t*>(event)->window == window)
            ++maps;
        std::free(event);
    }
    return maps;
}

void TXcb::Iconify(xcb_window_t window)
{
    // The state is written before the unmap, so the window already carries it when the unmap is
    // observed.
    SetWmState(window, 3);
    m_unmapWindow(m_c, window);
    m_flush(m_c);
}

void TXcb::CloseWindow(xcb_window_t window)
{
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = Atom("_NET_CLOSE_WINDOW");
    message.data.data32[0] = XCB_CURRENT_TIME;
    message.data.data32[1] = 2; // from a pager or a task bar, which the window manager obeys at once
    // The event goes to the root window with the substructure masks, which is the route by which
    // the window manager receives the request. Propagation is off.
    m_sendEvent(m_c, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&message));
    m_flush(m_c);
}

void TXcb::SetWmState(xcb_window_t window, uint32_t state)
{
    const xcb_atom_t wmState = Atom("WM_STATE");
    // WM_STATE holds two 32-bit items: the state, and an icon window, which is none here.
    const uint32_t data[] = { state, XCB_NONE };
    // The property's type is the WM_STATE atom itself; it is written as two 32-bit items and
    // replaces any earlier value.
    m_changeProperty(m_c, XCB_PROP_MODE_REPLACE, window, wmState, wmState, 32, 2, data);
    m_flush(m_c);
}

std::vector<uint32_t> TXcb::Property(xcb_window_t window, const char* name)
{
    std::vector<uint32_t> items;
    xcb_get_property_reply_t* reply = m_getPropertyReply(
        m_c, m_getProperty(m_c, 0, window, Atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
    if (!reply)
        return items;
    // Only 32-bit properties are read; any other format gives an empty vector. The value length is
    // in bytes, so 12 bytes give 3 items.
    if (reply->format == 32) {
        const auto* values = static_cast<const uint32_t*>(m_propertyValue(reply));
        items.assign(values, values + m_propertyValueLength(reply) / 4);
    }
    std::free(reply);
    return items;
}

xcb_atom_t TXcb::Atom(const char* name)
{
    xcb_intern_atom_reply_t* reply
        = m_internAtomReply(m_c, m_internAtom(m_c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    // With only_if_exists 0 the server creates the atom if needed, so XCB_NONE comes back only
    // when there is no reply.
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

bool TXcb::WindowManagerRunning()
{
    return !Property(m_root, "_NET_SUPPORTING_WM_CHECK").empty();
}

std::vector<std::string> TXcb::ClientTitlesOf(pid_t pid)
{
    std::vector<std::string> titles;
    // Each window the manager lists is matched on the first item of its _NET_WM_PID. A window
    // without that property is skipped.
    for (const uint32_t window : Property(m_root, "_NET_CLIENT_LIST")) {
        const std::vector<uint32_t> owner = Property(window, "_NET_WM_PID");
        if (!owner.empty() && owner[0] == static_cast<uint32_t>(pid))
            titles.push_back(TextProperty(window, "_NET_WM_NAME"));
    }
    return titles;
}

std::string TXcb::TextProperty(xcb_window_t window, const char* name)
{
    std::string text;
    xcb_get_property_reply_t* reply = m_getPropertyReply(
        m_c, m_getProperty(m_c, 0, window, Atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
    if (!reply)
        return text;
    // Only 8-bit properties are read, and their bytes are copied unchanged, so a UTF-8 title stays
    // UTF-8.
    if (reply->format == 8)
        text.assign(static_cast<const char*>(m_propertyValue(reply)), m_propertyValueLength(reply));
    std::free(reply);
    return text;
}

xcb_window_t TXcb::ClientOf(pid_t pid)
{
    // Returns the first match in list order, whereas ClientTitlesOf collects every match.
    for (const uint32_t window : Property(m_root, "_NET_CLIENT_LIST")) {
        const std::vector<uint32_t> owner = Property(window, "_NET_WM_PID");
        if (!owner.empty() && owner[0] == static_cast<uint32_t>(pid))
            return window;
    }
    return XCB_NONE;
}

bool TXcb::Position(xcb_window_t window, int& x, int& y)
{
    // Translating the window's own origin (0,0) into root coordinates gives its top-left corner on
    // the screen.
    xcb_translate_coordinates_reply_t* reply = m_translateReply(m_c, m_translate(m_c, window, m_root, 0, 0), nullptr);
    if (!reply)
        return false;
    x = reply->dst_x;
    y = reply->dst_y;
    std::free(reply);
    return true;
}

namespace {

// Waits generously for a condition of a program just started.
template <typename F> bool WaitFor(F done)
{
    // Checks every 50 ms for up to 30 s; the condition is always tried at least once before the
    // deadline matters.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

} // namespace

TXServer::TXServer(const std::string& logFolder, bool withWindowManager)
    : m_logFolder(logFolder)
{
    const std::string xvfbLog = logFolder + "/xvfb.txt";
    // -displayfd 1 makes Xvfb pick a free display and write its number to its standard output,
    // which goes into xvfbLog. -nolisten tcp keeps it off the network.
    m_xvfb = std::make_unique<TRunningProgram>(
        std::vector<std::string> { "Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp" },
        std::vector<std::string> {}, xvfbLog);
    std::string display;
    // WaitFor's result is not used here, because an empty display string already records the
    // timeout.
    WaitFor([&] {
        std::istringstream lines(ReadWholeFile(xvfbLog));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
                display = ":" + line;
        return !display.empty();
    });
    // m_display is set only on success, so if the window manager was asked for but never announced
    // itself, Display() stays empty.
    if (display.empty() || !withWindowManager) {
        m_display = display;
        return;
    }
    m_windowManager = std::make_unique<TRunningProgram>(std::vector<std::string> { "openbox" },
        std::vector<std::string> { "DISPLAY=" + display }, logFolder + "/windowmanager.txt");
    // A connection of its own, used only to wait until the window manager has announced itself on
    // the root window.
    TXcb x(display.c_str());
    if (x.Connected() && WaitFor([&] { return x.WindowManagerRunning(); }))
        m_display = display;
}

TXServer::~TXServer()
{
    // The window manager first, so that it does not report the server's end as its own failure.
    m_windowManager.reset();
    m_xvfb.reset();
}

std::string TXServer::Log() const
{
    return ReadWholeFile(m_logFolder + "/xvfb.txt") + ReadWholeFile(m_logFolder + "/windowmanager.txt");
}

void RunCurrentTestOn(const TXServer& server, const char* marker, const std::string& outputFile)
{
    ASSERT_FALSE(server.Display().empty()) << server.Log();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // /proc/self/exe names the running test binary, and the filter limits the child to the current
    // test. The marker variable lets that test see that it is the inner run.
    TRunningProgram inside({ std::filesystem::read_symlink("/proc/self/exe").string(),
                               std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name() },
        { "DISPLAY=" + server.Display(), "QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY", std::string(marker) + "=1" },
        outputFile);
    // The child gets 120 s. On failure its output is attached to the assertion.
    ASSERT_TRUE(inside.Wait(120s)) << ReadWholeFile(outputFile);
    EXPECT_EQ(inside.ExitCode(), 0) << ReadWholeFile(outputFile);
}
