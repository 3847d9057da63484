#pragma once
// The start-up check, before any GUI object exists: the command line, the instance mutex, and the hand-over of
// the command line to the instance that already runs from the same folder. Also what the program's entry sets
// up around the main window: the application object on a display, Qt's own translations, the end of the
// program with the window, the end signals.

#include "app/qt/Prompts.h"
#include "platform/instance/ThreadWindows.h"

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QApplication;
class QLocale;
class QTranslator;
class TMainWnd;
namespace platform {
class TInstanceWindow;
}

// Parameters longer than this are ignored; standard error names each, shortened.
constexpr size_t MaxStartupParamLength = 1024;
// The value of the window property by which a second start recognises the running instance.
constexpr intptr_t InstancePropValue = 9999;
// How long a second start waits for the running instance to answer its hand-over.
constexpr std::chrono::seconds HandOverWaitTime { 10 };

// The program folder with every "/" replaced by "-": names the instance mutex and the window property.
extern std::string InstanceName;
// The running instance's main window as a second start found it (a handle in that process), 0 when nothing.
extern HWND FoundMainWnd;
// What standard error says when the running instance took nothing within HandOverWaitTime, before the
// command line that was not handed over.
extern const char* const HandOverFailedText;
// What standard error says first when parameters were given and none is a video address; the parameters
// follow (those too long shortened), then the address forms that are taken.
extern const char* const NoVideoAddressText;
// Those forms, the watch pages of VideoURLPatterns as a user writes them, in table order; "<...>" stands for
// the video's id.
extern const std::array<const char*, 4> VideoAddressForms;
// The running instance's application window, which carries the property; it lives until the process ends.
extern std::unique_ptr<platform::TInstanceWindow> ApplicationWindow;

// InstanceName for a program file: its folder without the trailing "/", every "/" replaced by "-".
std::string InstanceNameOf(const std::string& ProgramFile);

// What the start-up check found.
enum class TStartupResult {
    RunAsInstance, // this process is the running instance and makes the main window
    HandedOver, // another instance runs and took the command line
    HandOverFailed, // another instance holds the mutex but took nothing within HandOverWaitTime
    NoVideoAddress, // parameters were given that are meant as addresses, and none is a video address
};

// RunAsInstance: StartupURLs holds the parameters that are video addresses, in order. Otherwise the process ends
// without a window; HandOverFailed and NoVideoAddress have said why on standard error. Parameters longer than
// MaxStartupParamLength are neither looked at nor handed over, whatever the result, and standard error names
// them. An instance that is still making its windows, or whose hand-over is refused because its end has begun,
// is waited for; a start that gets the mutex while it waits runs as the instance. A command line longer than one
// hand-over carries goes in parts, split at line ends. Needs no GUI: MakeGui runs once this process is known to
// be the running instance, before its application window can be reached, so that what a second start sends
// there finds the GUI made.
TStartupResult OnStartup(const std::vector<std::string>& Params, const std::function<void()>& MakeGui = {});

// The exit status of a start that ends without a window: 0 when handed over, 1 when the hand-over failed, 2
// when no parameter was a video address.
int StartupExitStatus(TStartupResult Result);

// From now on this instance takes no hand-over: a second start finds no instance window and waits for the next
// instance. Runs when the program's end begins.
void StopTakingHandOvers();

// Creates InstanceMutex; true when no instance of this folder held it before.
bool CreateInstanceMutex();

// Case-sensitive comparisons of a window's class name and text.
bool IsWindowClass(const platform::TWindowInfo& Wnd, const std::string& ClassName);
bool IsWindowText(const platform::TWindowInfo& Wnd, const std::string& Text);

// The prompts while the start-up check runs, before any GUI exists: each message goes to standard error at once
// and is kept, so that a process that becomes the running instance can show it as a box once it has its GUI.
// Questions are answered as by the close box; dialogs are cancelled.
class TStartupPrompts final : public TPrompts, public TDialogPrompts {
public:
    int MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons) override;
    void ShowMessage(const std::string& Msg) override;
    std::optional<std::string> SaveFileDialog(const TSaveDialogOptions& Options) override;
    std::optional<std::string> BrowseForFolder(const std::string& Title, const std::string& StartFolder) override;
    std::optional<TColor> ChooseColor(TColor Initial) override;
    void MessageBeep(uint32_t Type) override;
    int ShowModal(QDialog& Dialog) override;

    [[nodiscard]] const std::vector<std::string>& Kept() const { return m_kept; }
    // Shows the kept messages through Prompts, in order, and forgets them.
    void ShowKept(TPrompts& Prompts);

private:
    void Keep(const std::string& Msg);

    std::vector<std::string> m_kept;
};

// Makes the application object on the display. Without a display to make it on the process ends here, with a
// message on standard error and status 1, instead of Qt's abort: NoDisplayText when nothing names one (no
// DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM); when Qt cannot make its platform (a display that cannot be
// reached, a platform plugin or a library missing), PlatformFailedText followed by Qt's own message.
std::unique_ptr<QApplication> MakeApplication(int& argc, char** argv);
extern const char* const NoDisplayText;
extern const char* const PlatformFailedText;

// Loads Qt's own translations (its buttons, the colour chooser, the folder browser) for the locale into the
// application; the translator belongs to the application object. Null when Qt has none for that language.
QTranslator* InstallQtTranslations(const QLocale& Locale);

// The program ends once its main window has really closed: not before the close question has been answered,
// also when the window was hidden (in the tray, or by the automatic close). Ends every event loop, a modal one
// included.
void EndProgramWhenClosed(TMainWnd& Window);

// SIGTERM, SIGINT and SIGHUP begin the program's end on the main thread, in whatever event loop runs then (a
// prompt's during the window's making included), which closes the open prompts as cancelled. Without a way to
// catch them they keep ending the process at once. Once is enough; later calls do nothing.
void WatchEndSignals();

// The window closes through its ordinary end when the program's end begins, without the close question (a
// running download is cancelled as on OK). Watches the end signals.
void EndOnEndSignals(TMainWnd& Window);
