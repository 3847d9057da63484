/*
 * Records each prompt as a TCall, and answers those that return a value from the front of their
 * own answer queue, using each answer once. The WhileOpen hook runs after recording and before the
 * answer is taken. Messages and Beeps filter the recorded calls by kind.
 */
#include "tests/common/ScriptedPrompts.h"

// This clears the queued answers and the hook as well as the record, so one test's script cannot
// reach the next.
void TScriptedPrompts::Reset()
{
    Calls.clear();
    Answers.clear();
    SaveAnswers.clear();
    FolderAnswers.clear();
    ColorAnswers.clear();
    WhileOpen = nullptr;
}

std::vector<std::string> TScriptedPrompts::Messages() const
{
    std::vector<std::string> texts;
    for (const TCall& call : Calls)
        if (call.Kind == TKind::MessageDlg || call.Kind == TKind::ShowMessage)
            texts.push_back(call.Text);
    return texts;
}

std::vector<uint32_t> TScriptedPrompts::Beeps() const
{
    std::vector<uint32_t> beeps;
    for (const TCall& call : Calls)
        if (call.Kind == TKind::MessageBeep)
            beeps.push_back(call.Beep);
    return beeps;
}

void TScriptedPrompts::Record(TCall call)
{
    // The call is recorded before WhileOpen runs, so the hook sees it in Calls, and an answer the
    // hook queues is the one this prompt takes.
    Calls.push_back(call);
    if (WhileOpen)
        WhileOpen(call);
}

TScriptedPrompts::TCall TScriptedPrompts::Call(TKind kind, const std::string& text)
{
    TCall call;
    call.Kind = kind;
    call.Text = text;
    return call;
}

int TScriptedPrompts::MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons)
{
    TCall call = Call(TKind::MessageDlg, Msg);
    call.DlgType = DlgType;
    call.Buttons = Buttons;
    Record(call);
    if (!Answers.empty()) {
        const int answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    // With no scripted answer, a box with only OK (or no buttons) gives mrOk; otherwise Cancel
    // wins, then No, then OK. So mbYes|mbNo gives mrNo, and mbYes|mbNo|mbCancel gives mrCancel.
    if ((Buttons & ~mbOK) == 0)
        return mrOk;
    if (Buttons & mbCancel)
        return mrCancel;
    if (Buttons & mbNo)
        return mrNo;
    return mrOk;
}

void TScriptedPrompts::ShowMessage(const std::string& Msg)
{
    Record(Call(TKind::ShowMessage, Msg));
}

std::optional<std::string> TScriptedPrompts::SaveFileDialog(const TSaveDialogOptions& Options)
{
    TCall call = Call(TKind::SaveFileDialog);
    call.Save = Options;
    Record(call);
    // A queued nullopt is taken like any other answer and cancels this one dialog; an empty queue
    // cancels every later one.
    if (SaveAnswers.empty())
        return std::nullopt;
    auto answer = SaveAnswers.front();
    SaveAnswers.pop_front();
    return answer;
}

std::optional<std::string> TScriptedPrompts::BrowseForFolder(const std::string& Title, const std::string& StartFolder)
{
    TCall call = Call(TKind::BrowseForFolder, Title);
    // The start folder is kept in the save options' InitialDir, since TCall has no field of its
    // own for it.
    call.Save.InitialDir = StartFolder;
    Record(call);
    if (FolderAnswers.empty())
        return std::nullopt;
    auto answer = FolderAnswers.front();
    FolderAnswers.pop_front();
    return answer;
}

std::optional<uint32_t> TScriptedPrompts::ChooseColor(uint32_t Initial)
{
    TCall call = Call(TKind::ChooseColor);
    call.Color = Initial;
    Record(call);
    if (ColorAnswers.empty())
        return std::nullopt;
    auto answer = ColorAnswers.front();
    ColorAnswers.pop_front();
    return answer;
}

void TScriptedPrompts::MessageBeep(uint32_t Type)
{
    TCall call = Call(TKind::MessageBeep);
    call.Beep = Type;
    Record(call);
}
