#include "platform/text/CodePage.h"

#include <gtest/gtest.h>

namespace {

struct CodePageScope {
    explicit CodePageScope(const char* name) { platform::SetSystemCodePage(name); }
    ~CodePageScope() { platform::SetSystemCodePage(); }
};

TEST(CodePage, Utf8ContinuationBytesAreTrailBytes)
{
    CodePageScope cp("UTF-8");
    const std::string s = "a\xED\x95\x9C"
                          "b"; // a, U+D55C, b
    EXPECT_FALSE(platform::IsTrailByteAt(s.data(), s.data() + 1));
    EXPECT_TRUE(platform::IsTrailByteAt(s.data(), s.data() + 2));
    EXPECT_TRUE(platform::IsTrailByteAt(s.data(), s.data() + 3));
    EXPECT_FALSE(platform::IsTrailByteAt(s.data(), s.data() + 4));
}

TEST(CodePage, Cp949LeadByteRunDecidesTrailBytes)
{
    CodePageScope cp("CP949");
    // Two Hangul syllables: B0 A1, B0 A2. The byte at 3 follows the lead run B0 A1 B0 (three leads: odd).
    const std::string s = "\xB0\xA1\xB0\xA2";
    EXPECT_FALSE(platform::IsTrailByteAt(s.data(), s.data()));
    EXPECT_TRUE(platform::IsTrailByteAt(s.data(), s.data() + 1));
    EXPECT_FALSE(platform::IsTrailByteAt(s.data(), s.data() + 2));
    EXPECT_TRUE(platform::IsTrailByteAt(s.data(), s.data() + 3));
}

TEST(CodePage, LowerCaseKeepsPositionsAndDoubleByteTrails)
{
    CodePageScope cp("CP949");
    std::string s = "AB\x81"
                    "Ac"; // 81 41 is one character whose trail byte looks like "A"
    platform::LowerCaseInPlace(s);
    EXPECT_EQ(s,
        "ab\x81"
        "Ac");
}

TEST(CodePage, ConversionsRoundTripAndMarkMissingCharacters)
{
    CodePageScope cp("CP949");
    const std::string utf8 = "\xED\x95\x9C\xEA\xB8\x80"; // "한글"
    std::string ansi;
    ASSERT_TRUE(platform::Utf8ToCodePage(utf8, ansi));
    EXPECT_EQ(ansi, "\xC7\xD1\xB1\xDB");
    EXPECT_EQ(platform::CodePageToUtf8(ansi), utf8);
    // U+0E01 (Thai) is not in CP949.
    EXPECT_EQ(platform::Utf8ToCodePage("x\xE0\xB8\x81y"), "x?y");
    std::string bad;
    EXPECT_FALSE(platform::Utf8ToCodePage("a\xC3", bad));
    EXPECT_TRUE(bad.empty());
}

TEST(CodePage, WideConversionsFollowTheCodePage)
{
    CodePageScope cp("CP949");
    EXPECT_EQ(platform::CodePageToWide("\xC7\xD1"
                                       "a"),
        L"\uD55Ca");
    EXPECT_EQ(platform::WideToCodePage(L"\uD55Ca"),
        "\xC7\xD1"
        "a");
    EXPECT_EQ(platform::WideToCodePage(L"\u0E01"), "?");
}

TEST(CodePage, SourceTextsJoinCodePageStringsInTheCodePage)
{
    using namespace platform::literals;
    {
        CodePageScope cp("CP949");
        // "한글 " written in the source, then "글" in CP949 as a title would bring it.
        EXPECT_EQ("한글 "_cp + "\xB1\xDB", "\xC7\xD1\xB1\xDB \xB1\xDB");
    }
    EXPECT_EQ("한글"_cp, "\xED\x95\x9C\xEA\xB8\x80");
}

} // namespace
