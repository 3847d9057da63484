#pragma once
// Every modal prompt of the program goes through one installed TPrompts: message boxes, the save dialog, the
// folder chooser, the colour chooser and the beep. The program installs the Qt one; tests install a scripted
// one that answers without a window. Texts cross as byte strings in the system code page. The program's own
// dialogs are shown through the same object on the Qt side (app/qt/Prompts.h). Once the program's end has
// begun no prompt is shown any more (platform/kernel/EndSignals.h).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

using TMsgDlgButtons = uint32_t;
constexpr TMsgDlgButtons mbYes = 1u << 0;
constexpr TMsgDlgButtons mbNo = 1u << 1;
constexpr TMsgDlgButtons mbOK = 1u << 2;
constexpr TMsgDlgButtons mbCancel = 1u << 3;
constexpr TMsgDlgButtons mbAbort = 1u << 4;
constexpr TMsgDlgButtons mbRetry = 1u << 5;
constexpr TMsgDlgButtons mbIgnore = 1u << 6;
constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;
constexpr TMsgDlgButtons mbYesNo = mbYes | mbNo;

// Modal results: what a prompt or a dialog ends with.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrAbort = 3;
constexpr int mrRetry = 4;
constexpr int mrIgnore = 5;
constexpr int mrYes = 6;
constexpr int mrNo = 7;

// MessageBeep sounds.
constexpr uint32_t MB_OK = 0x00;
constexpr uint32_t MB_ICONHAND = 0x10;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
constexpr uint32_t MB_ICONASTERISK = 0x40;
constexpr uint32_t MB_ICONINFORMATION = MB_ICONASTERISK;

struct TSaveDialogOptions {
    std::string DefaultExt; // without the dot; added when the chosen name has no extension
    std::string InitialDir;
    std::string FileName; // the proposed name
    std::string Filter; // "label|pattern|label|pattern...", e.g. "모두(*.*)|*.*"
};

class TPrompts {
public:
    virtual ~TPrompts() = default;
    // A message box; returns the modal result of the button pressed (mrCancel for the close box).
    virtual int MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons) = 0;
    // A plain message window with an OK button.
    virtual void ShowMessage(const std::string& Msg) = 0;
    // The chosen full path, or nothing when cancelled. No overwrite question of its own.
    virtual std::optional<std::string> SaveFileDialog(const TSaveDialogOptions& Options) = 0;
    // The chosen folder (without a trailing "/"), or nothing when cancelled.
    virtual std::optional<std::string> BrowseForFolder(const std::string& Title, const std::string& StartFolder) = 0;
    // The chosen colour ($00BBGGRR), or nothing when cancelled.
    virtual std::optional<uint32_t> ChooseColor(uint32_t Initial) = 0;
    virtual void MessageBeep(uint32_t Type) = 0;
};

// Installs the process's prompts (not owned); set once at start, or by a test.
void SetPrompts(TPrompts* prompts);
// The prompts every caller goes through: the installed ones until the program's end has begun. From then on
// each prompt answers at once as cancelled (a box with mrCancel, a dialog with nothing, no beep), and a box's
// text goes to standard error and to the prompts' log instead; a prompt that was open when the end began
// counts as cancelled whatever its answer (the Qt prompts close it).
TPrompts& Prompts();
// The installed prompts themselves.
TPrompts& InstalledPrompts();
// Where the texts of the boxes that the end keeps from showing go besides standard error: the window's log.
// Empty: standard error alone.
void SetPromptsLog(std::function<void(const std::string& Msg)> Log);
// A box's text on standard error as a terminal wants it: every line break a LF, one at the end.
void WriteToStandardError(const std::string& Msg);

inline int MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons)
{
    return Prompts().MessageDlg(Msg, DlgType, Buttons);
}
inline void ShowMessage(const std::string& Msg)
{
    Prompts().ShowMessage(Msg);
}
inline void MessageBeep(uint32_t Type)
{
    Prompts().MessageBeep(Type);
}
