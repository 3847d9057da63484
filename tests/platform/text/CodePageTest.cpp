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

namespace {

struct TStartCase {
    const char* Name;
    const char* CodePage;
    std::string Text;
    std::size_t From;
    std::size_t Start;
};

class CharacterStartTest : public ::testing::TestWithParam<TStartCase> { };

TEST_P(CharacterStartTest, FindsTheFirstCharacterThatStartsAtOrAfterAByte)
{
    const TStartCase& c = GetParam();
    CodePageScope cp(c.CodePage);
    EXPECT_EQ(platform::CharacterStartFrom(c.Text, c.From), c.Start);
}

void PrintTo(const TStartCase& c, std::ostream* os)
{
    *os << c.Name;
}

// "한" is ED 95 9C in UTF-8; "동영" is B5 BF BF B5 in CP949, all four lead bytes.
INSTANTIATE_TEST_SUITE_P(Cases, CharacterStartTest,
    ::testing::Values(TStartCase { "Utf8AtAStart", "UTF-8",
                          "a\xED\x95\x9C"
                          "b",
                          1, 1 },
        TStartCase { "Utf8InsideACharacter", "UTF-8",
            "a\xED\x95\x9C"
            "b",
            2, 4 },
        TStartCase { "Utf8AtTheEnd", "UTF-8", "a\xED\x95\x9C", 2, 4 },
        // Stray continuation bytes: no more than three on, each is a character of its own.
        TStartCase { "Utf8StrayContinuationBytes", "UTF-8", "a" + std::string(8, '\x80'), 1, 4 },
        TStartCase { "Cp949AfterASingleByte", "CP949", "a\xB5\xBF\xBF\xB5 b", 1, 1 },
        // Behind lead bytes a character starts after the run's first byte that is no lead byte.
        TStartCase { "Cp949InsideALeadByteRun", "CP949", "a\xB5\xBF\xBF\xB5 b", 3, 6 },
        TStartCase { "Cp949RunToTheEnd", "CP949", "a\xB5\xBF\xBF\xB5", 3, 5 },
        TStartCase { "SingleByte", "ISO-8859-1", "a\xE9\xE9", 2, 2 }),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(CodePage, C1ControlBytesAreThoseThatStandForU0080ToU009F)
{
    struct TCase {
        const char* CodePage;
        unsigned First; // the C1 control bytes, First to Last; none when First > Last
        unsigned Last;
    };
    // ISO-8859-1 maps 80 to 9F on them; CP1252 puts letters and signs there; in CP949 and CP932 bytes from 81 up
    // begin double-byte characters and 80 is none; UTF-8 writes them in two bytes.
    for (const TCase c : { TCase { "ISO-8859-1", 0x80, 0x9F }, TCase { "CP1252", 1, 0 }, TCase { "CP949", 1, 0 },
             TCase { "CP932", 1, 0 }, TCase { "UTF-8", 1, 0 } }) {
        CodePageScope cp(c.CodePage);
        for (unsigned b = 0; b <= 0xFF; ++b)
            EXPECT_EQ(platform::IsC1ControlByte(static_cast<unsigned char>(b)), b >= c.First && b <= c.Last)
                << c.CodePage << " byte " << b;
    }
}

} // namespace
