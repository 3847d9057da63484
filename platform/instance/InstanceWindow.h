#pragma once
// The running instance's application window and how another process reaches it.
//
// The window that carries a property is a Unix-domain socket named after the property's name in
// UserRuntimeDir() (mode 0700); finding the window is connecting to it, and only processes of the same user
// are served (peer credentials are checked on both sides). Over the connection a second instance reads the
// property, enumerates the main thread's windows (ThreadWindows.h), sends them messages and brings one to the
// front. Only data crosses: WM_COPYDATA carries its dwData, cbData and lpData bytes, and the procedure gets a
// COPYDATASTRUCT made here over a copy of them; other messages below WM_USER, whose parameters may be
// addresses, are not delivered. A message is answered only once the window's procedure has returned on the
// main thread, as SendMessage is; the socket is read on a thread of the window, so a slow or silent client never
// holds up the main thread. A client has one request in hand at a time and is not read meanwhile; a frame that
// is not ours, or announces more than the cap, ends its connection before its payload is read; when every place
// is taken, the quietest client that waits for nothing makes room for a new one. Requests reach the main thread
// through the dispatcher (platform/dispatch).

#include "platform/instance/ThreadWindows.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace platform {

class TInstanceWindow {
public:
    // A thread window of class "TApplication" with the given text; reachable by no other process yet.
    explicit TInstanceWindow(const std::string& Text);
    // Closes the socket (and removes it, unless another instance has put its own in its place meanwhile).
    ~TInstanceWindow();
    TInstanceWindow(const TInstanceWindow&) = delete;
    TInstanceWindow& operator=(const TInstanceWindow&) = delete;

    [[nodiscard]] HWND Handle() const { return m_wnd; }

    // Sets the property. The first property also makes the window reachable under its name; a socket file left
    // there by a process that ended is replaced, as the caller decides who owns the name (the instance mutex).
    // False when the socket cannot be made; the property is set all the same.
    bool SetProp(const std::string& Name, intptr_t Value);
    [[nodiscard]] intptr_t GetProp(const std::string& Name) const;

    // Main thread: from now on no other process reaches the window. The socket closes and its file goes; every
    // client is let go without an answer, one whose request is with the main thread (or in its procedure) now
    // included, so that it sees no window rather than a window that took what it sent. For good: SetProp makes
    // no socket again.
    void StopAnswering();

    struct TState;

private:
    HWND m_wnd = nullptr;
    std::shared_ptr<TState> m_state;
    std::thread m_thread;
};

} // namespace platform
