// The dialogs' texts under a Korean legacy code page (CP949), read as the user sees them: the settings dialog's
// box for a field it refuses, and the bug report's lines for what it cannot read. The same tests run once more in
// a process of their own under the real locale ko_KR.CP949.

#include "app/qt/Prompts.h"
#include "app/qt/QtConvert.h"
#include "dialogs/BugReport.h"
#include "dialogs/UIConfig.h"
#include "tests/app/window/TestMainWindow.h"
#include "tests/common/TempDir.h"
#include "tests/qtmain/KoreanCodePage.h"
#include "tests/qtmain/ScriptedPrompts.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class CodePageDialogTextsTest : public ::testing::Test {
protected:
    CodePageDialogTextsTest()
    {
        // No browser key anywhere: the local machine's hive is looked for in an empty folder.
        setenv("XDG_CONFIG_DIRS", m_noHive.Path().c_str(), 1);
        m_main.Create();
    }
    ~CodePageDialogTextsTest() override { unsetenv("XDG_CONFIG_DIRS"); }

    // Before the window and after it: the window lives under the Korean code page.
    TKoreanCodePage m_codePage;
    TTempDir m_noHive;
    TTestMainWindow m_main;
};

struct TRefusedCase {
    const char* Read;
    const char* Connect;
    const char* Box;
};

TEST_F(CodePageDialogTextsTest, TheSettingsDialogsBoxReadsRight)
{
    const TRefusedCase cases[] = {
        { "abc", "1", "받기 시간 초과" },
        { "1", "x", "접속 시간 초과" },
    };
    for (const TRefusedCase& c : cases) {
        SCOPED_TRACE(c.Box);
        TestPrompts().Reset();
        TUIConfig dialog(&m_main.W());
        TestPrompts().DialogScripts.push_back([&](QDialog& d) {
            auto& settings = dynamic_cast<TUIConfig&>(d);
            settings.EditnetReadTimeout->setText(QString::fromUtf8(c.Read));
            settings.EditnetConnectTimeout->setText(QString::fromUtf8(c.Connect));
            settings.ButtonOK->click();
        });
        ShowModal(dialog);
        ASSERT_EQ(TestPrompts().Messages().size(), 1u);
        EXPECT_EQ(ToQString(TestPrompts().Messages()[0]), QString::fromUtf8(c.Box));
    }
}

TEST_F(CodePageDialogTextsTest, TheBugReportShowsWhatItCannotReadRight)
{
    TBugReport report(&m_main.W());
    const QStringList lines = report.Memo->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[3], QStringLiteral("[ IE Version ] 알 "));
    EXPECT_EQ(lines[4], QStringLiteral("[ WSH Version ] 알 "));
}

TEST(CodePageDialogTextsUnderKoreanLocaleTest, TheSameTestsPassUnderTheLocale)
{
    RunUnderKoreanLocale("CodePageDialogTextsTest.*");
}

} // namespace
