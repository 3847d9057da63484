#pragma once
// The prompts of the Qt tests: every prompt is recorded and answered from a script, never shown. An
// unscripted message box answers OK when it has only an OK button and otherwise its cancelling button;
// unscripted dialogs are cancelled. The program's own dialogs are shown without a modal loop while their
// script acts on them.

#include "app/MakerSite.h"
#include "app/Prompts.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class TScriptedPrompts final : public TPrompts {
public:
    enum class TKind { MessageDlg, ShowMessage, SaveFileDialog, BrowseForFolder, ChooseColor, MessageBeep, ShowModal };

    // No Qt test reaches the maker's web site: its host is a closed port on 127.0.0.1 unless a test names
    // another.
    TScriptedPrompts() { MakerSite::Host = "127.0.0.1:9"; }

    struct TCall {
        TKind Kind = TKind::MessageDlg;
        std::string Text; // message, or the dialog's title (ShowModal: the dialog's object name)
        TMsgDlgType DlgType = TMsgDlgType::mtCustom;
        TMsgDlgButtons Buttons = 0;
        TSaveDialogOptions Save;
        TColor Color = 0;
        uint32_t Beep = 0;
    };

    std::vector<TCall> Calls;
    std::deque<int> Answers;
    std::deque<std::optional<std::string>> SaveAnswers;
    std::deque<std::optional<std::string>> FolderAnswers;
    std::deque<std::optional<TColor>> ColorAnswers;
    // One script per dialog shown through ShowModal, in order. It runs while the dialog is shown and may act
    // on it (type, click, end it with done()); a dialog still open afterwards, or one without a script, ends
    // by its close box.
    std::deque<std::function<void(QDialog&)>> DialogScripts;
    // Runs while a prompt is "open", before it is answered: modal prompts run the event loop, so other
    // handlers may run meanwhile.
    std::function<void(const TCall&)> WhileOpen;

    void Reset();
    // Texts of the message boxes and message windows, in order.
    [[nodiscard]] std::vector<std::string> Messages() const;
    [[nodiscard]] std::vector<uint32_t> Beeps() const;

    int MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons) override;
    void ShowMessage(const std::string& Msg) override;
    std::optional<std::string> SaveFileDialog(const TSaveDialogOptions& Options) override;
    std::optional<std::string> BrowseForFolder(const std::string& Title, const std::string& StartFolder) override;
    std::optional<TColor> ChooseColor(TColor Initial) override;
    void MessageBeep(uint32_t Type) override;
    int ShowModal(QDialog& Dialog) override;

private:
    void Record(TCall call);
};

// The instance the test main installs; reset before every test.
TScriptedPrompts& TestPrompts();
