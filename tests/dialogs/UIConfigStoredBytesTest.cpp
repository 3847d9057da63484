// The settings dialog over an ini file written under another code page than the one the program runs under:
// confirmed without a change it leaves every byte of the file as it was (the folder, the accounts, the
// passwords); a field the user changed is saved in the running code page. Once a file written under CP949 with
// the program under UTF-8, once a UTF-8 file with the program under CP949, that one again in a process of its own
// under the real locale ko_KR.CP949.

#include "app/qt/QtConvert.h"
#include "dialogs/UIConfig.h"
#include "platform/text/CodePage.h"
#include "queue/IniFile.h"
#include "queue/UConfig.h"
#include "tests/app/window/TestMainWindow.h"
#include "tests/common/TempDir.h"
#include "tests/qtmain/KoreanCodePage.h"
#include "tests/qtmain/ScriptedPrompts.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Settings texts a user would have, in the source's UTF-8.
struct TTextSetting {
    const char* Section;
    const char* Key;
    const char* Value;
};
const TTextSetting TextSettings[] = {
    { "NET", "UserAgent", "Agent/1 (한국어)" },
    { "NET", "ProxyServer", "프록시.example" },
    { "OPTIONS", "NicoVideoAccount", "사용자@example.test" },
    { "OPTIONS", "YouTubeAccount", "유튜브사용자" },
    { "OPTIONS", "DefaultFolderPath", "/home/user/동영상/" },
};
const char* const NicoVideoPassword = "비밀번호";
const char* const YouTubePassword = "암호는비밀";

// The settings file as the program writes it running under `charset`.
std::string IniWrittenUnder(const std::string& charset)
{
    platform::SetSystemCodePage(charset);
    const TTempDir dir;
    TConfig c(dir.File("vumble"));
    c.UserAgent = platform::Utf8ToCodePage(TextSettings[0].Value);
    c.ProxyServer = platform::Utf8ToCodePage(TextSettings[1].Value);
    c.NicoVideoAccount = platform::Utf8ToCodePage(TextSettings[2].Value);
    c.YouTubeAccount = platform::Utf8ToCodePage(TextSettings[3].Value);
    c.DefaultFolderPath = platform::Utf8ToCodePage(TextSettings[4].Value);
    c.NicoVideoPassword = platform::Utf8ToCodePage(NicoVideoPassword);
    c.YouTubePassword = platform::Utf8ToCodePage(YouTubePassword);
    c.UpdateCheck = false;
    c.Save();
    return ReadWholeFile(c.IniFileName);
}

std::string Password(const TIniFile& ini, const char* key)
{
    std::string plain;
    TConfig::CryptString(ini.ReadString("OPTIONS", key, ""), true, plain);
    return plain;
}

class UIConfigStoredBytesTest : public ::testing::Test {
protected:
    ~UIConfigStoredBytesTest() override { platform::SetSystemCodePage(); }

    // The settings command with `edit` acting on the dialog before "확인".
    void ConfirmSettings(const std::function<void(TUIConfig&)>& edit)
    {
        TestPrompts().DialogScripts.push_back([&](QDialog& d) {
            auto& dialog = dynamic_cast<TUIConfig&>(d);
            edit(dialog);
            dialog.ButtonOK->click();
        });
        m_main.W().ActionSetting->trigger();
    }

    // The window runs under the code page in force now, over a file written under another.
    void ExpectStoredBytesKept(const std::string& ini)
    {
        TIniFile before;
        before.SetText(ini);
        // Otherwise the test shows nothing: the stored folder does not come back from Qt's text as it was.
        const std::string folder = before.ReadString("OPTIONS", "DefaultFolderPath", "");
        ASSERT_NE(FromQString(ToQString(folder)), folder);
        m_main.Create(ini);

        TestPrompts().FolderAnswers = { std::nullopt };
        ConfirmSettings([](TUIConfig& d) { d.ButtonButtonSelFolder->click(); });
        EXPECT_EQ(ReadWholeFile(m_main.IniFile()), ini) << "the dialog confirmed without a change";
        ASSERT_EQ(TestPrompts().Calls.size(), 2u);
        EXPECT_EQ(TestPrompts().Calls[1].Save.InitialDir, folder) << "the folder browser starts at the folder";

        ConfirmSettings([](TUIConfig& d) {
            d.EditoptDefaultFolderPath->setText(QStringLiteral("/tmp/받기/"));
            d.EditoptYouTubePassword->setText(QStringLiteral("새암호"));
        });
        const TIniFile after(m_main.IniFile());
        EXPECT_EQ(after.ReadString("OPTIONS", "DefaultFolderPath", ""), platform::Utf8ToCodePage("/tmp/받기/"));
        EXPECT_EQ(Password(after, "YouTubePassword"), platform::Utf8ToCodePage("새암호"));
        for (const TTextSetting& s : TextSettings) {
            if (std::string(s.Key) != "DefaultFolderPath")
                EXPECT_EQ(after.ReadString(s.Section, s.Key, ""), before.ReadString(s.Section, s.Key, "")) << s.Key;
        }
        EXPECT_EQ(Password(after, "NicoVideoPassword"), Password(before, "NicoVideoPassword"));
    }

    TTestMainWindow m_main;
};

TEST_F(UIConfigStoredBytesTest, AKoreanCodePageFileKeepsItsBytesUnderUtf8)
{
    const std::string ini = IniWrittenUnder("CP949");
    platform::SetSystemCodePage("UTF-8");
    ExpectStoredBytesKept(ini);
}

TEST_F(UIConfigStoredBytesTest, AUtf8FileKeepsItsBytesUnderTheKoreanCodePage)
{
    const std::string ini = IniWrittenUnder("UTF-8");
    const TKoreanCodePage korean;
    ExpectStoredBytesKept(ini);
}

TEST(UIConfigStoredBytesUnderKoreanLocaleTest, TheSameTestPassesUnderTheLocale)
{
    RunUnderKoreanLocale("UIConfigStoredBytesTest.AUtf8FileKeepsItsBytesUnderTheKoreanCodePage");
}

} // namespace
