#include "platform/inet/Privacy.h"

#include "tests/common/TempDir.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

class PrivacyTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("XDG_CONFIG_HOME", m_dir.Path().c_str(), 1); }
    void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

    static DWORD Template(DWORD type)
    {
        DWORD t = 12345;
        EXPECT_EQ(PrivacyGetZonePreferenceW(URLZONE_INTERNET, type, &t, nullptr, nullptr), ERROR_SUCCESS);
        return t;
    }
    [[nodiscard]] std::string SettingFile() const { return m_dir.File("VumbleDownloader/privacy.ini"); }

    TTempDir m_dir;
};

TEST_F(PrivacyTest, NeverSetIsMediumAndSetValuesStay)
{
    EXPECT_EQ(Template(PRIVACY_TYPE_FIRST_PARTY), PRIVACY_TEMPLATE_MEDIUM);
    EXPECT_EQ(Template(PRIVACY_TYPE_THIRD_PARTY), PRIVACY_TEMPLATE_MEDIUM);

    EXPECT_EQ(PrivacySetZonePreferenceW(URLZONE_INTERNET, PRIVACY_TYPE_FIRST_PARTY, PRIVACY_TEMPLATE_HIGH, nullptr),
        ERROR_SUCCESS);
    EXPECT_EQ(PrivacySetZonePreferenceW(URLZONE_INTERNET, PRIVACY_TYPE_THIRD_PARTY, PRIVACY_TEMPLATE_LOW, nullptr),
        ERROR_SUCCESS);
    EXPECT_EQ(Template(PRIVACY_TYPE_FIRST_PARTY), PRIVACY_TEMPLATE_HIGH);
    EXPECT_EQ(Template(PRIVACY_TYPE_THIRD_PARTY), PRIVACY_TEMPLATE_LOW);
    DWORD other = 0;
    EXPECT_EQ(
        PrivacyGetZonePreferenceW(URLZONE_TRUSTED, PRIVACY_TYPE_FIRST_PARTY, &other, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(other, PRIVACY_TEMPLATE_MEDIUM);
}

TEST_F(PrivacyTest, BadArgumentsAreRefused)
{
    DWORD t = 0;
    EXPECT_EQ(PrivacyGetZonePreferenceW(5, PRIVACY_TYPE_FIRST_PARTY, &t, nullptr, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(PrivacyGetZonePreferenceW(URLZONE_INTERNET, 2, &t, nullptr, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(PrivacyGetZonePreferenceW(URLZONE_INTERNET, 0, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
    for (const DWORD bad : { 6u, 99u, 102u })
        EXPECT_EQ(PrivacySetZonePreferenceW(URLZONE_INTERNET, 0, bad, nullptr), ERROR_INVALID_PARAMETER) << bad;
    EXPECT_EQ(Template(PRIVACY_TYPE_FIRST_PARTY), PRIVACY_TEMPLATE_MEDIUM);
}

TEST_F(PrivacyTest, CustomTemplatesKeepTheirPreferenceText)
{
    ASSERT_EQ(PrivacySetZonePreferenceW(URLZONE_INTERNET, 0, PRIVACY_TEMPLATE_ADVANCED, L"IE6-P3PV1/settings: \uD55C"),
        ERROR_SUCCESS);
    DWORD t = 0, length = 3;
    wchar_t small[3];
    EXPECT_EQ(PrivacyGetZonePreferenceW(URLZONE_INTERNET, 0, &t, small, &length), ERROR_MORE_DATA);
    EXPECT_EQ(length, 22u);
    std::wstring text(length, L'x');
    EXPECT_EQ(PrivacyGetZonePreferenceW(URLZONE_INTERNET, 0, &t, text.data(), &length), ERROR_SUCCESS);
    EXPECT_EQ(t, PRIVACY_TEMPLATE_ADVANCED);
    EXPECT_EQ(std::wstring(text.c_str()), L"IE6-P3PV1/settings: \uD55C");

    // A plain template has no text.
    ASSERT_EQ(PrivacySetZonePreferenceW(URLZONE_INTERNET, 0, PRIVACY_TEMPLATE_MEDIUM, nullptr), ERROR_SUCCESS);
    length = 10;
    EXPECT_EQ(PrivacyGetZonePreferenceW(URLZONE_INTERNET, 0, &t, text.data(), &length), ERROR_SUCCESS);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(text[0], L'\0');
}

TEST_F(PrivacyTest, BrowserKeepsCookiesUnlessNoCookiesOrHigh)
{
    EXPECT_TRUE(PrivacyAllowsCookies());
    const struct {
        DWORD firstParty;
        bool allows;
    } cases[] = {
        { PRIVACY_TEMPLATE_NO_COOKIES, false },
        { PRIVACY_TEMPLATE_HIGH, false },
        { PRIVACY_TEMPLATE_MEDIUM_HIGH, true },
        { PRIVACY_TEMPLATE_MEDIUM, true },
        { PRIVACY_TEMPLATE_MEDIUM_LOW, true },
        { PRIVACY_TEMPLATE_LOW, true },
        { PRIVACY_TEMPLATE_CUSTOM, true },
    };
    for (const auto& c : cases) {
        ASSERT_EQ(PrivacySetZonePreferenceW(URLZONE_INTERNET, PRIVACY_TYPE_FIRST_PARTY, c.firstParty, nullptr),
            ERROR_SUCCESS);
        EXPECT_EQ(PrivacyAllowsCookies(), c.allows) << c.firstParty;
    }
}

TEST_F(PrivacyTest, ADamagedSettingFileReadsAsNeverSet)
{
    ASSERT_EQ(PrivacySetZonePreferenceW(URLZONE_INTERNET, 0, PRIVACY_TEMPLATE_LOW, nullptr), ERROR_SUCCESS);
    for (const char* text : { "[Zone3]\nFirstParty=77\n", "[Zone3]\nFirstParty=\n", "FirstParty=0\n",
             "[Zone3]\nFirstParty=1x\n", "\x01\x02" }) {
        WriteWholeFile(SettingFile(), text);
        EXPECT_EQ(Template(PRIVACY_TYPE_FIRST_PARTY), PRIVACY_TEMPLATE_MEDIUM) << text;
    }
    WriteWholeFile(SettingFile(), "[Zone3]\r\nFirstParty=0\r\n");
    EXPECT_EQ(Template(PRIVACY_TYPE_FIRST_PARTY), PRIVACY_TEMPLATE_NO_COOKIES);
}

} // namespace
