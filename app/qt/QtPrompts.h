#pragma once
// The prompts as real Qt dialogs, parented to the active window.

#include "app/qt/Prompts.h"

class TQtPrompts final : public TPrompts {
public:
    // The dialogs open when the program's end begins, or at an end signal after that, are closed as by their
    // close box.
    TQtPrompts();
    ~TQtPrompts() override;
    TQtPrompts(const TQtPrompts&) = delete;
    TQtPrompts& operator=(const TQtPrompts&) = delete;

    int MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons) override;
    void ShowMessage(const std::string& Msg) override;
    std::optional<std::string> SaveFileDialog(const TSaveDialogOptions& Options) override;
    std::optional<std::string> BrowseForFolder(const std::string& Title, const std::string& StartFolder) override;
    std::optional<TColor> ChooseColor(TColor Initial) override;
    void MessageBeep(uint32_t Type) override;

private:
    int m_endHook = 0;
    int m_signalHook = 0;
};

// Closes every dialog that is open, as by its close box; their modal loops end.
void CloseOpenDialogs();
