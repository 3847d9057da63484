#pragma once
// The start-up check, before any window exists: the command line, the instance mutex, and the hand-over of
// the command line to the instance that already runs from the same folder.

#include "platform/instance/ThreadWindows.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {
class TInstanceWindow;
}

// Parameters longer than this are ignored.
constexpr size_t MaxStartupParamLength = 1024;
// The value of the window property by which a second start recognises the running instance.
constexpr intptr_t InstancePropValue = 9999;

// The program folder with every "/" replaced by "-": names the instance mutex and the window property.
extern std::string InstanceName;
// The running instance's main window as a second start found it (a handle in that process), 0 when nothing.
extern HWND FoundMainWnd;
// The running instance's application window, which carries the property; it lives until the process ends.
extern std::unique_ptr<platform::TInstanceWindow> ApplicationWindow;

// InstanceName for a program file: its folder without the trailing "/", every "/" replaced by "-".
std::string InstanceNameOf(const std::string& ProgramFile);

// True: this process is the running instance and makes the main window; StartupURL holds the first
// parameter that is a video address, if any. False: the process ends without a window, either because
// parameters were given and none is a video address, or because another instance runs and has been handed
// the command line.
bool OnStartup(const std::vector<std::string>& Params);

// Creates InstanceMutex; true when no instance of this folder held it before.
bool CreateInstanceMutex();

// Case-sensitive comparisons of a window's class name and text.
bool IsWindowClass(const platform::TWindowInfo& Wnd, const std::string& ClassName);
bool IsWindowText(const platform::TWindowInfo& Wnd, const std::string& Text);
