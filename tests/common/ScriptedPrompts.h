#pragma once
// Prompts for tests: every prompt is recorded and answered from a script, never shown. An unscripted message
// box answers OK when it has only an OK button and otherwise its cancelling button; unscripted dialogs are
// cancelled. Needs no GUI; the Qt tests' prompts (tests/qtmain) add the program's own dialogs.

#include "platform/prompts/Prompts.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class TScriptedPrompts : public TPrompts {
public:
    enum class TKind { MessageDlg, ShowMessage, SaveFileDialog, BrowseForFolder, ChooseColor, MessageBeep, ShowModal };

    struct TCall {
        TKind Kind = TKind::MessageDlg;
        std::string Text; // message, or the dialog's title (ShowModal: the dialog's object name)
        TMsgDlgType DlgType = TMsgDlgType::mtCustom;
        TMsgDlgButtons Buttons = 0;
        TSaveDialogOptions Save;
        uint32_t Color = 0;
        uint32_t Beep = 0;
    };

    std::vector<TCall> Calls;
    std::deque<int> Answers;
    std::deque<std::optional<std::string>> SaveAnswers;
    std::deque<std::optional<std::string>> FolderAnswers;
    std::deque<std::optional<uint32_t>> ColorAnswers;
    // Runs while a prompt is "open", before it is answered: modal prompts run the event loop, so other
    // handlers may run meanwhile.
    std::function<void(const TCall&)> WhileOpen;

    virtual void Reset();
    // Texts of the message boxes and message windows, in order.
    [[nodiscard]] std::vector<std::string> Messages() const;
    [[nodiscard]] std::vector<uint32_t> Beeps() const;

    int MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons) override;
    void ShowMessage(const std::string& Msg) override;
    std::optional<std::string> SaveFileDialog(const TSaveDialogOptions& Options) override;
    std::optional<std::string> BrowseForFolder(const std::string& Title, const std::string& StartFolder) override;
    std::optional<uint32_t> ChooseColor(uint32_t Initial) override;
    void MessageBeep(uint32_t Type) override;

protected:
    void Record(TCall call);
    [[nodiscard]] static TCall Call(TKind kind, const std::string& text = {});
};

// The prompts of one kind, in order.
inline std::vector<TScriptedPrompts::TCall> CallsOf(const TScriptedPrompts& prompts, TScriptedPrompts::TKind kind)
{
    std::vector<TScriptedPrompts::TCall> calls;
    for (const auto& c : prompts.Calls)
        if (c.Kind == kind)
            calls.push_back(c);
    return calls;
}
