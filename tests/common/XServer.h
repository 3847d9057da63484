#pragma once
// A real X server of the test's own (Xvfb on a free display), with a real window manager (openbox) where the
// test needs one, and a connection of the test's own to read from the server what a user would see: whether a
// window is mapped, where it is, what the window manager made of it.

#include "tests/common/ProgramRun.h"

#include <xcb/xcb.h>

#include <memory>
#include <string>
#include <vector>

// libxcb as Qt's X11 platform loads it.
class TXcb {
public:
    // `display` null: the one named by DISPLAY.
    explicit TXcb(const char* display = nullptr);
    ~TXcb();
    TXcb(const TXcb&) = delete;
    TXcb& operator=(const TXcb&) = delete;

    [[nodiscard]] bool Connected() const { return m_c != nullptr; }
    [[nodiscard]] xcb_window_t Root() const { return m_root; }

    // XCB_MAP_STATE_UNMAPPED, _UNVIEWABLE or _VIEWABLE; -1 when the window is not there.
    int MapState(xcb_window_t window);
    // From now on the window's maps are counted.
    void WatchMaps(xcb_window_t window);
    // How often the window was mapped since the last call.
    int MapsSinceLastCall(xcb_window_t window);

    // Asks the window manager to close the window, as the close button of its title bar or a task bar does.
    void CloseWindow(xcb_window_t window);
    // What a window manager does when the user minimises the window, and when it maps it again.
    void Iconify(xcb_window_t window);
    void SetWmState(xcb_window_t window, uint32_t state);

    // A property of 32-bit items (windows, atoms, cardinals); empty when the window does not have it.
    std::vector<uint32_t> Property(xcb_window_t window, const char* name);
    xcb_atom_t Atom(const char* name);
    // A window manager has announced itself on the root window.
    [[nodiscard]] bool WindowManagerRunning();
    // The window of that process the window manager manages; XCB_NONE when there is none.
    xcb_window_t ClientOf(pid_t pid);
    // The titles of the windows of that process the window manager manages (a message box among them).
    std::vector<std::string> ClientTitlesOf(pid_t pid);
    // A property of 8-bit items as its bytes (a title in UTF-8); empty when the window does not have it.
    std::string TextProperty(xcb_window_t window, const char* name);
    // Where the window's top left corner is on the screen; false when the window is not there.
    bool Position(xcb_window_t window, int& x, int& y);

private:
    template <typename F> void Load(F& f, const char* name);

    void* m_lib = nullptr;
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = XCB_NONE;
    decltype(&xcb_connect) m_connect = nullptr;
    decltype(&xcb_connection_has_error) m_hasError = nullptr;
    decltype(&xcb_disconnect) m_disconnect = nullptr;
    decltype(&xcb_flush) m_flush = nullptr;
    decltype(&xcb_get_setup) m_getSetup = nullptr;
    decltype(&xcb_setup_roots_iterator) m_rootsIterator = nullptr;
    decltype(&xcb_get_window_attributes) m_getAttributes = nullptr;
    decltype(&xcb_get_window_attributes_reply) m_getAttributesReply = nullptr;
    decltype(&xcb_change_window_attributes) m_changeAttributes = nullptr;
    decltype(&xcb_poll_for_event) m_pollForEvent = nullptr;
    decltype(&xcb_intern_atom) m_internAtom = nullptr;
    decltype(&xcb_intern_atom_reply) m_internAtomReply = nullptr;
    decltype(&xcb_change_property) m_changeProperty = nullptr;
    decltype(&xcb_get_property) m_getProperty = nullptr;
    decltype(&xcb_get_property_reply) m_getPropertyReply = nullptr;
    decltype(&xcb_get_property_value) m_propertyValue = nullptr;
    decltype(&xcb_get_property_value_length) m_propertyValueLength = nullptr;
    decltype(&xcb_translate_coordinates) m_translate = nullptr;
    decltype(&xcb_translate_coordinates_reply) m_translateReply = nullptr;
    decltype(&xcb_unmap_window) m_unmapWindow = nullptr;
    decltype(&xcb_send_event) m_sendEvent = nullptr;
};

// Xvfb on a free display, 1024x768, killed with the object; with openbox on it when asked for, ready to
// manage windows once the constructor returns.
class TXServer {
public:
    TXServer(const std::string& logFolder, bool withWindowManager);
    ~TXServer();
    TXServer(const TXServer&) = delete;
    TXServer& operator=(const TXServer&) = delete;

    // ":N"; empty when the server (or the window manager asked for) did not start: the log tells why.
    [[nodiscard]] const std::string& Display() const { return m_display; }
    [[nodiscard]] std::string Log() const;

private:
    std::string m_logFolder;
    std::string m_display;
    std::unique_ptr<TRunningProgram> m_xvfb;
    std::unique_ptr<TRunningProgram> m_windowManager;
};

// Runs the current test again in a process of its own on that display with Qt's X11 platform and `marker`=1
// in its environment, and expects it to pass.
void RunCurrentTestOn(const TXServer& server, const char* marker, const std::string& outputFile);
