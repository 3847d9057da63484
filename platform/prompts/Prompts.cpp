/*
 * Holds the process's installed TPrompts and wraps it in TEndAwarePrompts, which Prompts() hands
 * to every caller. Each wrapped call first asks ProgramEndBegun. Once the end has begun, a box's
 * text goes to standard error and the optional log with mrCancel as the answer, dialogs give
 * nothing and beeps are dropped. A call that was let through is checked again when it returns, so
 * an answer given after the end began is discarded. Installed() aborts when nothing is installed.
 */
#include "platform/prompts/Prompts.h"

#include "platform/kernel/EndSignals.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// Not owned; set by SetPrompts.
TPrompts* g_prompts = nullptr;
std::function<void(const std::string&)> g_log;

// There is no fallback: with nothing installed, the reason goes to standard error and the process
// aborts.
TPrompts& Installed()
{
    if (!g_prompts) {
        std::fputs("no prompts installed\n", stderr);
        std::abort();
    }
    return *g_prompts;
}

// A box the end keeps from showing: nobody would answer it, and the ending program must not wait for it.
void WriteUnshown(const std::string& Msg)
{
    WriteToStandardError(Msg);
    if (g_log)
        g_log(Msg);
}

class TEndAwarePrompts final : public TPrompts {
public:
    int MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons) override
    {
        if (platform::ProgramEndBegun()) {
            WriteUnshown(Msg);
            return mrCancel;
        }
        const int answer = Installed().MessageDlg(Msg, DlgType, Buttons);
        // The end may begin while the box is open, and then its answer is replaced by mrCancel.
        return platform::ProgramEndBegun() ? mrCancel : answer;
    }
    void ShowMessage(const std::string& Msg) override
    {
        if (platform::ProgramEndBegun())
            WriteUnshown(Msg);
        else
            Installed().ShowMessage(Msg);
    }
    std::optional<std::string> SaveFileDialog(const TSaveDialogOptions& Options) override
    {
        return Unless([&] { return Installed().SaveFileDialog(Options); });
    }
    std::optional<std::string> BrowseForFolder(const std::string& Title, const std::string& StartFolder) override
    {
        return Unless([&] { return Installed().BrowseForFolder(Title, StartFolder); });
    }
    std::optional<uint32_t> ChooseColor(uint32_t Initial) override
    {
        return Unless([&] { return Installed().ChooseColor(Initial); });
    }
    void MessageBeep(uint32_t Type) override
    {
        // A beep after the end has begun is dropped without being logged.
        if (!platform::ProgramEndBegun())
            Installed().MessageBeep(Type);
    }

private:
    // A dialog's choice, or nothing when the end began before it was shown or while it was open.
    template <typename F> auto Unless(F&& show) -> decltype(show())
    {
        if (platform::ProgramEndBegun())
            return std::nullopt;
        auto chosen = show();
        if (platform::ProgramEndBegun())
            return std::nullopt;
        return chosen;
    }
};

} // namespace

void SetPrompts(TPrompts* prompts)
{
    g_prompts = prompts;
}

TPrompts& Prompts()
{
    // One wrapper serves the whole process. Installed() is called only for its abort, so a missing
    // installation shows at the first Prompts() call rather than at a later prompt.
    static TEndAwarePrompts prompts;
    Installed();
    return prompts;
}

TPrompts& InstalledPrompts()
{
    return Installed();
}

void SetPromptsLog(std::function<void(const std::string& Msg)> Log)
{
    g_log = std::move(Log);
}

void WriteToStandardError(const std::string& Msg)
{
    std::string text;
    text.reserve(Msg.size() + 1);
    // CR LF and a lone CR both become one LF: "a\r\nb\rc" is written as "a\nb\nc\n".
    for (size_t i = 0; i < Msg.size(); ++i) {
        // A lone CR would make a terminal write the next line over this one.
        if (Msg[i] == '\r') {
            text += '\n';
            if (i + 1 < Msg.size() && Msg[i + 1] == '\n')
                ++i;
        } else {
            text += Msg[i];
        }
    }
    // One LF is always added, even when the text already ends in a line break.
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    // Flushed at once, so the text reaches the terminal even if the process ends soon after.
    std::fflush(stderr);
}
