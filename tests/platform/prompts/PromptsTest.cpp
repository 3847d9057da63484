// The prompts seam and the program's end: once the end has begun no prompt reaches the installed prompts, a box's
// text goes to the log and standard error instead, and a prompt open when the end began counts as cancelled.

#include "platform/prompts/Prompts.h"
#include "platform/kernel/EndSignalsTestSeam.h"
#include "tests/common/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class PromptsTest : public ::testing::Test {
protected:
    PromptsTest()
    {
        platform::test_seam::ForgetProgramEnd();
        SetPrompts(&m_installed);
        SetPromptsLog([this](const std::string& Msg) { m_log.push_back(Msg); });
    }
    ~PromptsTest() override
    {
        SetPromptsLog(nullptr);
        SetPrompts(nullptr);
        platform::test_seam::ForgetProgramEnd();
    }

    TScriptedPrompts m_installed;
    std::vector<std::string> m_log;
};

// Every prompt, as the program asks it; what it answered, in words.
struct TPromptCase {
    const char* Name;
    std::function<std::string()> Ask;
};

const TPromptCase PromptCases[] = {
    { "question", [] { return std::to_string(MessageDlg("계속하시겠습니까?", TMsgDlgType::mtWarning, mbOKCancel)); } },
    { "error box", [] { return std::to_string(MessageDlg("내용 가져오지 못함", TMsgDlgType::mtError, mbOK)); } },
    { "save dialog",
        [] {
            return Prompts().SaveFileDialog({ "mp4", "/tmp", "a.mp4", "" }).value_or("nothing");
        } },
    { "folder", [] { return Prompts().BrowseForFolder("폴더", "/tmp").value_or("nothing"); } },
    { "colour",
        [] {
            const auto colour = Prompts().ChooseColor(0xFF);
            return colour ? std::to_string(*colour) : std::string("nothing");
        } },
};

TEST_F(PromptsTest, APromptOpenWhenTheEndBeginsCountsAsCancelledWhateverItsAnswer)
{
    for (const TPromptCase& c : PromptCases) {
        SCOPED_TRACE(c.Name);
        platform::test_seam::ForgetProgramEnd();
        m_installed.Reset();
        m_installed.Answers = { mrOk };
        m_installed.SaveAnswers = { "/tmp/b.mp4" };
        m_installed.FolderAnswers = { "/tmp/x" };
        m_installed.ColorAnswers = { 0x1234 };
        m_installed.WhileOpen = [](const TScriptedPrompts::TCall&) { platform::BeginProgramEnd(); };
        const std::string answer = c.Ask();
        EXPECT_TRUE(answer == std::to_string(mrCancel) || answer == "nothing") << answer;
        EXPECT_EQ(m_installed.Calls.size(), 1u);
    }
}

TEST_F(PromptsTest, OnceTheEndHasBegunNoPromptShowsAndABoxsTextGoesToTheLogAndStandardError)
{
    // Before the end the installed prompts answer.
    m_installed.Answers = { mrOk };
    EXPECT_EQ(MessageDlg("계속하시겠습니까?", TMsgDlgType::mtWarning, mbOKCancel), mrOk);

    platform::BeginProgramEnd();
    m_installed.Reset();
    m_installed.Answers = { mrOk };
    for (const TPromptCase& c : PromptCases) {
        SCOPED_TRACE(c.Name);
        const std::string answer = c.Ask();
        EXPECT_TRUE(answer == std::to_string(mrCancel) || answer == "nothing") << answer;
    }
    testing::internal::CaptureStderr();
    ShowMessage("Cannot write file\r\nERROR(FormDestroy)");
    MessageBeep(MB_ICONEXCLAMATION);
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(m_installed.Calls.empty());
    EXPECT_EQ(m_log,
        (std::vector<std::string> {
            "계속하시겠습니까?", "내용 가져오지 못함", "Cannot write file\r\nERROR(FormDestroy)" }));
    // A terminal's line breaks.
    EXPECT_EQ(err, "Cannot write file\nERROR(FormDestroy)\n");
}

} // namespace
