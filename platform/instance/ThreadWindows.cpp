/*
 * Keeps a process-wide list of windows, each a handle from a counter with a class name, text,
 * procedure and foreground callback. SendMessageA and SetForegroundWindow look a window up by
 * copying its entry under one mutex, then run the callback with the mutex released.
 * RegisterWindowMessageA hands out message numbers from a map in the same registry.
 */
#include "platform/instance/ThreadWindows.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace platform {

namespace {

struct TWindow {
    HWND Wnd;
    std::string ClassName;
    std::string Text;
    TWindowProc Proc;
    std::function<void()> Foreground;
};

struct TRegistry {
    std::mutex Lock;
    std::vector<TWindow> Windows;
    // Handles grow by 4 from here and are never reused, so a destroyed window's handle never finds
    // a later window.
    uintptr_t NextHandle = 0x10000;
    std::map<std::string, UINT> Messages;
};

// Never destroyed: windows of objects with static lifetime go after it at exit.
TRegistry& registry()
{
    static auto* r = new TRegistry;
    return *r;
}

// Copies the entry and lets go of the lock before returning, so a procedure run on the copy may
// call back into these functions; the mutex is not recursive and would otherwise block itself.
bool find(HWND wnd, TWindow& out)
{
    TRegistry& r = registry();
    const std::lock_guard guard(r.Lock);
    const auto it = std::find_if(r.Windows.begin(), r.Windows.end(), [&](const TWindow& w) { return w.Wnd == wnd; });
    if (it == r.Windows.end())
        return false;
    out = *it;
    return true;
}

} // namespace

HWND CreateThreadWindow(
    const std::string& ClassName, const std::string& Text, TWindowProc Proc, std::function<void()> Foreground)
{
    TRegistry& r = registry();
    const std::lock_guard guard(r.Lock);
    const HWND wnd = reinterpret_cast<HWND>(r.NextHandle);
    r.NextHandle += 4;
    r.Windows.push_back(TWindow { wnd, ClassName, Text, std::move(Proc), std::move(Foreground) });
    return wnd;
}

bool DestroyThreadWindow(HWND Wnd)
{
    TRegistry& r = registry();
    const std::lock_guard guard(r.Lock);
    return std::erase_if(r.Windows, [&](const TWindow& w) { return w.Wnd == Wnd; }) > 0;
}

bool IsThreadWindow(HWND Wnd)
{
    TWindow w;
    return Wnd && find(Wnd, w);
}

std::vector<TWindowInfo> ThreadWindows()
{
    TRegistry& r = registry();
    const std::lock_guard guard(r.Lock);
    std::vector<TWindowInfo> list;
    for (const TWindow& w : r.Windows)
        list.push_back(TWindowInfo { w.Wnd, w.ClassName, w.Text });
    return list;
}

LRESULT SendMessageA(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    // A copy: the procedure may destroy its own window, or make others, while it runs.
    TWindow w;
    if (!Wnd || !find(Wnd, w) || !w.Proc)
        return 0;
    return w.Proc(Wnd, Msg, wParam, lParam);
}

bool SetForegroundWindow(HWND Wnd)
{
    TWindow w;
    if (!Wnd || !find(Wnd, w) || !w.Foreground)
        return false;
    w.Foreground();
    return true;
}

UINT RegisterWindowMessageA(const char* Name)
{
    if (!Name || !*Name)
        return 0;
    TRegistry& r = registry();
    const std::lock_guard guard(r.Lock);
    // The number is taken from the map's size before the name goes in, so the first name gets
    // 0xC000 and the second 0xC001; a name seen before keeps its number.
    const auto [it, added] = r.Messages.try_emplace(Name, static_cast<UINT>(0xC000 + r.Messages.size()));
    return it->second;
}

} // namespace platform
