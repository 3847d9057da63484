// The roads of an address under a Korean legacy code page (CP949), read as the user sees them: the log lines of a
// YouTube and a NicoVideo address from SetURI to the finished file, and the boxes of the failure ends, as the
// prompts receive them, converted for display. The same tests run once more in a process of their own under the
// real locale ko_KR.CP949.

#include "tests/app/roads/SiteTestWindow.h"

#include "app/qt/Prompts.h"
#include "app/qt/QtConvert.h"
#include "platform/inet/Privacy.h"
#include "platform/text/CodePage.h"
#include "tests/qtmain/KoreanCodePage.h"

#include <filesystem>

namespace {

class CodePageRoadTest : public TSiteTest {
protected:
    // The window goes while the code page is still the Korean one.
    ~CodePageRoadTest() override { m_window.reset(); }

    // The boxes so far, as they show their texts.
    [[nodiscard]] static std::vector<std::string> Boxes()
    {
        std::vector<std::string> shown;
        for (const std::string& text : TestPrompts().Messages())
            shown.push_back(ToQString(text).toStdString());
        return shown;
    }
    [[nodiscard]] std::string ShownLog() const
    {
        std::string all;
        for (const std::string& line : LogLines())
            all += line + "\n";
        return all;
    }

    TKoreanCodePage m_codePage;
};

TEST_F(CodePageRoadTest, TheLogOfAYouTubeAddressReadsRight)
{
    const std::string url = AddVideo("koreanAAAAA", "YouTube - 한국어 제목", { 22 });
    Create();
    S().SetURI(url);
    ASSERT_TRUE(WaitForEnd("koreanAAAAA"));
    ASSERT_EQ(StatusOf("koreanAAAAA"), StatusComplete);
    EXPECT_TRUE(std::filesystem::exists(Downloads() + platform::Utf8ToCodePage("한국어 제목.mp4")));
    EXPECT_TRUE(InOrder(LogLines(),
        { "내용 받기 시작 " + url, "내용 분석 시작", "제목:한국어 제목", "내용 분석됨",
            "Downloading from:" + MediaURL("koreanAAAAA", 22), "Download complete..." + MediaURL("koreanAAAAA", 22) }))
        << ShownLog();
    EXPECT_TRUE(TestPrompts().Messages().empty());
}

TEST_F(CodePageRoadTest, TheLogOfANicoVideoAddressWithASignInReadsRight)
{
    const std::string page = AddNico({ "sm77", "한국어 테스트", "mp4", "", false, false });
    Create();
    UseNicoVideoAccount();
    S().SetURI(page);
    ASSERT_TRUE(WaitForEnd("sm77"));
    ASSERT_EQ(StatusOf("sm77"), StatusComplete);
    EXPECT_TRUE(InOrder(LogLines(),
        { "쿠키 받기 시작 " + page, "로그인 중...", "쿠키 받음", "제목:한국어 테스트", "",
            "내용 받기 시작 " + NicoVideoInfoAddress("sm77"), "내용 분석 시작", "내용 분석됨" }))
        << ShownLog();
    EXPECT_TRUE(TestPrompts().Messages().empty());
}

// The lead and trail bytes of these syllables lie where the C1 controls would be; the control itself is no
// character of the code page.
TEST_F(CodePageRoadTest, AKoreanNameKeepsItsCharactersAndIsNotHidden)
{
    const std::string url = AddVideo("hangulDotAA", ".걗뷁 \xC2\x85끝", { 22 });
    Create();
    S().SetURI(url);
    ASSERT_TRUE(WaitForEnd("hangulDotAA"));
    ASSERT_EQ(StatusOf("hangulDotAA"), StatusComplete);
    const std::string name = platform::Utf8ToCodePage("_걗뷁 _끝.mp4");
    EXPECT_EQ(FilesIn(Downloads()), std::vector<std::string> { name });
    EXPECT_TRUE(ReadWholeFile(Downloads() + name) == Served(MediaURL("hangulDotAA", 22)));
}

struct TFailureCase {
    const char* Name;
    std::function<std::string()> Add; // the address
    std::vector<int> Answers;
    std::vector<std::string> Boxes;
    std::string LogLine;
};

TEST_F(CodePageRoadTest, TheBoxesOfTheFailureEndsReadRight)
{
    const std::string question = "쿠키를 가져오기 때문에 IE의 개인 정보 설정을 보통으로 바꿉니다.\r\n계속하시겠습";
    const std::string restricted = "접근 규제에 유효한 데이터를 가져오지 못했습니다.";
    const TFailureCase cases[] = {
        { "NoFormatOfTheType",
            [this] {
                // A type that no format has.
                AppConfig->YouTubeDownloadType = 3;
                return AddVideo("noformatAAA", "형식 없음", { 22 });
            },
            {}, { "내용 가져오지 못함" }, "내용 가져오지 못함" },
        { "RestrictedAccess",
            [this] {
                return AddNico({ "sm78", "제한", "", "", true, false });
            },
            {}, { restricted }, restricted },
        { "SignInDeclined",
            [this] {
                PrivacySetZonePreferenceW(URLZONE_INTERNET, PRIVACY_TYPE_FIRST_PARTY, PRIVACY_TEMPLATE_HIGH, nullptr);
                return AddNico({ "sm79", "거절", "", "", false, false });
            },
            { mrCancel }, { question, "쿠키를 가져오지 못했습니다" }, "쿠키 받기 실패" },
    };
    Create();
    UseNicoVideoAccount();
    for (const TFailureCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TestPrompts().Reset();
        TestPrompts().Answers.assign(c.Answers.begin(), c.Answers.end());
        const std::string url = c.Add();
        S().SetURI(url);
        ASSERT_TRUE(WaitFor([&] { return Item(url.substr(url.find_last_of("/=") + 1)) == nullptr; })) << ShownLog();
        ASSERT_TRUE(WaitFor([&] { return !S().CookiePassUnderWay() && S().GetURIRequest == nullptr; }));
        EXPECT_EQ(Boxes(), c.Boxes);
        EXPECT_TRUE(Logged(c.LogLine)) << ShownLog();
    }
}

TEST_F(CodePageRoadTest, TheQuestionBeforeOverwritingReadsRight)
{
    const std::string url = AddVideo("overwriteAA", "있는 파일", { 22 });
    Create("AutoDownload=0\nSoundAfterComplete=0\nYouTubeDownloadType=1\n");
    const std::string target = Downloads() + platform::Utf8ToCodePage("있는 파일.mp4");
    WriteWholeFile(target, "old");
    TestPrompts().SaveAnswers = { target };
    TestPrompts().Answers = { mrOk };
    S().SetURI(url);
    ASSERT_TRUE(WaitForEnd("overwriteAA"));
    EXPECT_EQ(Boxes(), std::vector<std::string> { Downloads() + "있는 파일.mp4 은(는) 이미 있습니\r\n덮어쓰시겠습니" });
    const auto dialogs = CallsOf(TScriptedPrompts::TKind::SaveFileDialog);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(ToQString(dialogs[0].Save.Filter), QStringLiteral("모두(*.*)|*.*"));
    EXPECT_EQ(ToQString(dialogs[0].Save.FileName), QStringLiteral("있는 파일.mp4"));
}

TEST(CodePageRoadUnderKoreanLocaleTest, TheSameTestsPassUnderTheLocale)
{
    RunUnderKoreanLocale("CodePageRoadTest.*");
}

} // namespace
