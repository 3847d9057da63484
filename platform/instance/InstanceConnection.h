#pragma once
// The second instance's side of the hand-over: a connection to the running instance's application window
// (InstanceWindow.h).

#include "platform/instance/ThreadWindows.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

namespace instance {
struct TRequest;
struct TReply;
} // namespace instance

// A connection to another process's application window.
class TInstanceConnection {
public:
    // The most bytes one WM_COPYDATA carries (its cbData).
    static constexpr DWORD MaxCopyData = 4u << 20;

    // The window that carries the property Name with Value, or null when no process of this user has it (no
    // socket, a socket left by a process that ended, another value, no answer within a few seconds).
    static std::unique_ptr<TInstanceConnection> FindWindowWithProp(const std::string& Name, intptr_t Value);
    ~TInstanceConnection();
    TInstanceConnection(const TInstanceConnection&) = delete;
    TInstanceConnection& operator=(const TInstanceConnection&) = delete;

    // The application window found.
    [[nodiscard]] HWND Window() const { return m_window; }

    // The windows of the thread that owns the application window, in the order they were made.
    bool EnumThreadWindows(std::vector<TWindowInfo>& Windows);
    // Sends a message to a window of that thread and waits until its procedure has returned. For WM_COPYDATA,
    // lParam points at a COPYDATASTRUCT whose bytes are carried over; any other message goes with its parameters
    // as numbers. False when the message could not be delivered: no such window, data above MaxCopyData, another
    // message below WM_USER, or the connection failed.
    bool SendMessage(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam, LRESULT* Result = nullptr);
    bool SetForegroundWindow(HWND Wnd);

private:
    explicit TInstanceConnection(int fd);
    bool Exchange(const instance::TRequest& request, instance::TReply& reply);

    int m_fd = -1;
    HWND m_window = nullptr;
};

} // namespace platform
