#pragma once
// The windows of the main thread that another process can reach: each has a class name, a text and a window
// procedure, as the running instance's application window, main window and tray window have on Windows. They
// are no screen windows; the GUI keeps its own. Everything here is for the main thread only.

#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using HWND = struct HWND__*;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using ULONG_PTR = uintptr_t;

constexpr UINT WM_COPYDATA = 0x004A;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_USER = 0x0400;

// lpData points at cbData bytes, valid while the message is handled.
struct COPYDATASTRUCT {
    ULONG_PTR dwData;
    DWORD cbData;
    void* lpData;
};

namespace platform {

using TWindowProc = std::function<LRESULT(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam)>;

struct TWindowInfo {
    HWND Wnd = nullptr;
    std::string ClassName;
    std::string Text;
};

// Adds a window; Foreground runs for SetForegroundWindow (none: the window cannot come to the front).
HWND CreateThreadWindow(
    const std::string& ClassName, const std::string& Text, TWindowProc Proc, std::function<void()> Foreground = {});
// False for a window that does not exist (any more).
bool DestroyThreadWindow(HWND Wnd);
[[nodiscard]] bool IsThreadWindow(HWND Wnd);
// The windows in the order they were made (EnumThreadWindows).
[[nodiscard]] std::vector<TWindowInfo> ThreadWindows();

// Runs the window's procedure and returns its result; 0 for a window that does not exist.
LRESULT SendMessageA(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// False when the window does not exist or cannot come to the front.
bool SetForegroundWindow(HWND Wnd);

// One number per name for this process, from 0xC000 up ("TaskbarCreated" and the like); 0 for an empty name.
UINT RegisterWindowMessageA(const char* Name);

} // namespace platform
