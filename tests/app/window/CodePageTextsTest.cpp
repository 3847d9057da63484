// The window's own texts under a Korean legacy code page (CP949), read as the user sees them: the list's column
// headers, each message box of the window and the shell as the prompts receive it, converted for display, and the
// log lines that go with them. The same tests run once more in a process of their own under the real locale
// ko_KR.CP949.

#include "app/qt/QtConvert.h"
#include "app/shell/IEMenu.h"
#include "app/widgets/HogeListView.h"
#include "net/UAsync.h"
#include "platform/inet/Privacy.h"
#include "platform/registry/Registry.h"
#include "tests/app/shell/ShellTestWindow.h"
#include "tests/common/TestHttpServer.h"
#include "tests/qtmain/KoreanCodePage.h"

#include <QAction>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

class CodePageTextsTest : public TShellTest {
protected:
    // The window goes while the code page is still the Korean one.
    ~CodePageTextsTest() override
    {
        Destroy();
        RegDeleteKeyA(HKEY_CURRENT_USER, IEMenuExtKey);
    }

    [[nodiscard]] QStringList LogLines() { return W().MemoLog->toPlainText().split(QLatin1Char('\n')); }
    // The boxes so far, as they show their texts.
    [[nodiscard]] static QStringList Boxes()
    {
        QStringList shown;
        for (const std::string& text : TestPrompts().Messages())
            shown << ToQString(text);
        return shown;
    }

    // Runs an update check to its end, the version file answering with `code`.
    void CheckForUpdate(bool automatic, int code, int failedBefore)
    {
        TMainWnd& w = Create();
        AppConfig->ProxyPort = m_versionSite.Port();
        AppConfig->UpdateCheckFailedCount = failedBefore;
        m_versionCode = code;
        if (automatic)
            w.ActionCheckUpdateOnStartUpExecute();
        else
            w.ActionCheckUpdate->trigger();
        ASSERT_TRUE(PumpUntil([] { return UpdateCheckRequest == nullptr && AsyncManager->Count() == 0; }));
    }

    TKoreanCodePage m_codePage;
    // The maker's site as the update check reaches it through the proxy setting: the version file's answer.
    std::atomic<int> m_versionCode { 200 };
    TTestHttpServer m_versionSite { [this](const TTestRequest&, TTestConnection& c) {
        c.Reply(m_versionCode, m_versionCode == 200 ? "OK" : "Not Found", "1.32");
    } };
};

TEST_F(CodePageTextsTest, TheListsColumnHeadersReadRight)
{
    TMainWnd& w = Create();
    const QStringList captions = { QStringLiteral("파일"), QStringLiteral("크기"), QStringLiteral("내려받기 크기"),
        QStringLiteral("%"), QStringLiteral("경과"), QStringLiteral("나머지"), QStringLiteral("URL") };
    QStringList shown;
    for (int i = 0; i < w.ListView->model()->columnCount(); ++i)
        shown << w.ListView->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(shown, captions);
}

struct TBoxCase {
    const char* Name;
    // Makes the window and brings up its boxes.
    std::function<void()> Run;
    std::vector<int> Answers;
    QStringList Boxes;
    QString LogLine; // empty: none looked for
};

TEST_F(CodePageTextsTest, EachBoxReadsRight)
{
    const auto shown = [](const char* utf8) { return QString::fromUtf8(utf8); };
    const QString addQuestion
        = shown("IE 오른쪽 누르기 메뉴에 [VumbleDownloader로 저장]을 추가합니다.\r\n계속하시겠습니까?");
    const QString switchedOff = shown("자동 업데이트 확인 기능을 해제했습니다.");
    const TBoxCase cases[] = {
        { "CloseWhileDownloading",
            [this] {
                CreateWithoutProxy();
                StartSlowDownload();
                W().close();
            },
            { mrCancel }, { shown("파일을 내려받는 중입니다.\r\n끝내시겠습니까?") }, {} },
        { "CookiePrivacy",
            [this] {
                PrivacySetZonePreferenceW(URLZONE_INTERNET, PRIVACY_TYPE_FIRST_PARTY, PRIVACY_TEMPLATE_HIGH, nullptr);
                Create().EnsureCookiePrivacy();
            },
            { mrOk }, { shown("쿠키를 가져오기 때문에 IE의 개인 정보 설정을 보통으로 바꿉니다.\r\n계속하시겠습") },
            shown("IE의 개인 정보 설정을 보통으로 바꿨습니") },
        { "AddToTheBrowserMenu", [this] { Create().ActionAddReg->trigger(); }, { mrOk, mrOk },
            { addQuestion,
                shown("IE 오른쪽 누르기 메뉴에 [VumbleDownloader로 저장]을 추가했습니다.\r\n"
                      "지울 때는 [IE 오른쪽 누르기 메뉴에서 지우기]를 누르십시오.") },
            {} },
        { "RemoveFromTheBrowserMenu", [this] { Create().ActionDelReg->trigger(); }, { mrOk, mrOk },
            { shown("IE 오른쪽 누르기 메뉴에서 [VumbleDownloader로 저장]을 지웁니다.\r\n계속하시겠습니까?"),
                shown("IE 오른쪽 누르기 메뉴에서 [VumbleDownloader로 저장]을 지웠습니다.") },
            {} },
        { "RegistryUnreachable",
            [this] {
                const std::string saved = std::getenv("XDG_CONFIG_HOME");
                WriteWholeFile(Dir() + "not-a-folder", "");
                setenv("XDG_CONFIG_HOME", (Dir() + "not-a-folder").c_str(), 1);
                Create().ActionAddReg->trigger();
                setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
            },
            { mrOk }, { addQuestion, shown("레지스트리에 접근할 수 없습니다.") }, {} },
        { "LatestVersion", [this] { CheckForUpdate(false, 200, 0); }, {}, { shown("최신 버전을 사용하고 있습니다.") },
            shown("최신 버전을 사용하고 있습니다.") },
        { "UpdateCheckFailedThirtyTimes", [this] { CheckForUpdate(true, 404, 29); }, {},
            { shown("업데이트 정보를 30번 연속으로 가져오지 못했습니다.\r\n") + switchedOff }, switchedOff },
    };
    for (const TBoxCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Destroy();
        TestPrompts().Reset();
        TestPrompts().Answers.assign(c.Answers.begin(), c.Answers.end());
        c.Run();
        EXPECT_EQ(Boxes(), c.Boxes);
        if (!c.LogLine.isEmpty()) {
            EXPECT_TRUE(LogLines().contains(c.LogLine)) << LogLines().join(QLatin1Char('\n')).toStdString();
        }
    }
}

TEST_F(CodePageTextsTest, TheBrowserMenuKeyIsStoredUnderItsName)
{
    Create();
    TestPrompts().Answers = { mrOk, mrOk };
    W().ActionAddReg->trigger();
    // The registry file holds UTF-8.
    const std::string hive = ReadWholeFile(std::string(std::getenv("XDG_CONFIG_HOME")) + "/VumbleDownloader/registry");
    EXPECT_NE(hive.find("MenuExt\\VumbleDownloader로 저장(&Y)]"), std::string::npos) << hive;
}

TEST(CodePageTextsUnderKoreanLocaleTest, TheSameTestsPassUnderTheLocale)
{
    RunUnderKoreanLocale("CodePageTextsTest.*");
}

} // namespace
