// The Qt prompts and an end signal: a real box or dialog open when SIGTERM comes is closed and counts as
// cancelled, and none opens once the end has begun.

#include "app/qt/QtPrompts.h"
#include "app/shell/Startup.h"
#include "platform/kernel/EndSignalsTestSeam.h"
#include "tests/qtmain/ScriptedPrompts.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>

namespace {

struct TShownCase {
    const char* Name;
    std::function<std::string()> Show; // what the prompt answered, in words
};

// Runs `show` with the program's own prompts. Once a modal widget is open, `whileOpen` runs; a widget still
// open after a few seconds is accepted (`forced`), so that a prompt the end failed to close answers with OK.
std::string ShowWithQtPrompts(
    const std::function<std::string()>& show, const std::function<void()>& whileOpen, bool& forced)
{
    TQtPrompts prompts;
    SetPrompts(&prompts);
    QObject context;
    bool acted = false;
    auto* poll = new QTimer(&context);
    QObject::connect(poll, &QTimer::timeout, &context, [&] {
        if (!acted && QApplication::activeModalWidget()) {
            acted = true;
            whileOpen();
        }
    });
    poll->start(10);
    forced = false;
    QTimer::singleShot(5000, &context, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            forced = true;
            dialog->accept();
        }
    });
    const std::string answer = show();
    SetPrompts(&TestPrompts());
    return answer;
}

TEST(QtPromptsTest, AnEndSignalClosesTheOpenPromptAsCancelledAndNoneOpensAfterIt)
{
    WatchEndSignals();
    const std::string cancelled = std::to_string(mrCancel);
    const TShownCase cases[] = {
        { "question",
            [] { return std::to_string(MessageDlg("계속하시겠습니까?", TMsgDlgType::mtWarning, mbOKCancel)); } },
        { "error box", [] { return std::to_string(MessageDlg("내용 가져오지 못함", TMsgDlgType::mtError, mbOK)); } },
        { "message window",
            [] {
                ShowMessage("ERROR(FormDestroy)");
                return std::string("nothing");
            } },
        { "save dialog",
            [] {
                return Prompts().SaveFileDialog({ "mp4", "/tmp", "a.mp4", "" }).value_or("nothing");
            } },
        { "the program's own dialog",
            [] {
                QDialog dialog;
                return std::to_string(ShowModal(dialog));
            } },
    };
    for (const TShownCase& c : cases) {
        SCOPED_TRACE(c.Name);
        platform::test_seam::ForgetProgramEnd();
        bool wasOpen = false;
        bool forced = false;
        const std::string answer = ShowWithQtPrompts(
            c.Show,
            [&] {
                wasOpen = true;
                raise(SIGTERM);
            },
            forced);
        EXPECT_TRUE(wasOpen);
        EXPECT_FALSE(forced);
        EXPECT_TRUE(answer == cancelled || answer == "nothing") << answer;
        EXPECT_TRUE(platform::ProgramEndBegun());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

        // The end has begun: the same prompt answers at once, without a window.
        bool opened = false;
        const std::string again = ShowWithQtPrompts(
            c.Show, [&] { opened = true; }, forced);
        EXPECT_FALSE(opened);
        EXPECT_TRUE(again == cancelled || again == "nothing") << again;
    }
}

} // namespace
