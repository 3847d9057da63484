/*
 * Checks that TRegExpObject follows the dialect the cases below pin down: ASCII-only \w and \s, a
 * dot that stops only at a line feed, unanchored search, and $-token replacement. Two
 * parameterized suites run each table row on a fresh object, with the settings applied before the
 * call. The plain tests drive one object through changes to pattern, case and global mode, because
 * each Test, Execute or Replace uses whatever was set last. They also fix the following: compiled
 * patterns are reused across switches, invalid patterns and runaway searches throw TRegExpError,
 * and the object keeps working afterwards.
 */
#include "platform/regex/RegExpObject.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using platform::TRegExpError;
using platform::TRegExpObject;

namespace {

// One match case: Test on Source must return Matches once Pattern and IgnoreCase are set; Name
// becomes the instance name, so it must be unique and a valid identifier.
struct TDialectCase {
    const char* Name;
    const char* Pattern;
    bool IgnoreCase;
    std::string Source;
    bool Matches;
};

class DialectTest : public ::testing::TestWithParam<TDialectCase> { };

TEST_P(DialectTest, TestsAsTheScriptEngine)
{
    const TDialectCase& c = GetParam();
    TRegExpObject re;
    re.SetPattern(c.Pattern);
    re.SetIgnoreCase(c.IgnoreCase);
    EXPECT_EQ(re.Test(c.Source), c.Matches) << c.Pattern << " on " << c.Source;
}

// Prints only the name, so gtest's failure output and parameter listing do not dump raw sources,
// some of which hold non-ASCII or invalid bytes.
void PrintTo(const TDialectCase& c, std::ostream* os)
{
    *os << c.Name;
}

// Cases worth tracing: DollarOnlyAtTheEnd fails because $ does not match before a trailing line
// feed; CountedRepetition needs abc-_123456 to be exactly eleven word-or-hyphen characters; the
// two invalid-byte cases show that the \xff byte is not a character the dot can take, yet the
// search still moves past it and finds b.
INSTANTIATE_TEST_SUITE_P(Cases, DialectTest,
    ::testing::Values(TDialectCase { "WordIsAscii", R"(\w)", false, "é가", false },
        TDialectCase { "WordTakesUnderscoreAndDigits", R"(^[\w]{3}$)", false, "_9a", true },
        TDialectCase { "SpaceIsAscii", R"(\s)", false, "a\u3000b", false },
        TDialectCase { "SpaceTakesTab", R"(a\sb)", false, "a\tb", true },
        TDialectCase { "DotStopsAtLineFeed", "a.b", false, "a\nb", false },
        TDialectCase { "DotTakesCarriageReturn", "a.b", false, "a\rb", true },
        TDialectCase { "DollarOnlyAtTheEnd", "a$", false, "a\n", false },
        TDialectCase { "NotAnchored", "watch", false, "http://x/watch?v=1", true },
        TDialectCase { "IgnoreCaseLatin", "HTTP://WWW", true, "http://www", true },
        TDialectCase { "CaseMatters", "HTTP", false, "http", false },
        TDialectCase { "UnicodeHyphenIsNotAscii", "‐", false, "a-b", false },
        TDialectCase { "JapaneseLiteral", "ニコニコ動画", true, "タイトル‐ニコニコ動画(原宿)", true },
        TDialectCase { "EscapedMetacharacters", R"(\.\?\-\|\(\)\/)", false, "x.?-|()/y", true },
        TDialectCase { "CountedRepetition", R"(v=([\w\-]{11}))", false, "v=abc-_123456", true },
        TDialectCase { "CountedRepetitionTooShort", R"(v=([\w\-]{11}))", false, "v=abc", false },
        TDialectCase { "NegatedClass", R"(/[^/]+\.)", false, "//.", false },
        TDialectCase { "NonCapturingAlternation", "(?:\\?|%3F)v", true, "%3fv", true },
        TDialectCase { "UnicodeEscape", R"(\u3042)", false, "あ", true },
        TDialectCase { "InvalidBytesInSourceDoNotMatch", "a.b", false,
            "a\xff"
            "b",
            false },
        TDialectCase { "InvalidBytesInSourceAreSkipped", "b", false,
            "a\xff"
            "b",
            true }),
    [](const auto& info) { return std::string(info.param.Name); });

// One replacement case: Replace on Source with Replacement must give Expected, replacing every
// match when Global is set and only the first otherwise.
struct TReplaceCase {
    const char* Name;
    const char* Pattern;
    bool Global;
    const char* Source;
    const char* Replacement;
    const char* Expected;
};

class ReplaceTest : public ::testing::TestWithParam<TReplaceCase> { };

TEST_P(ReplaceTest, ExpandsTheReplacement)
{
    const TReplaceCase& c = GetParam();
    TRegExpObject re;
    re.SetPattern(c.Pattern);
    re.SetGlobal(c.Global);
    EXPECT_EQ(re.Replace(c.Source, c.Replacement), c.Expected);
}

void PrintTo(const TReplaceCase& c, std::ostream* os)
{
    *os << c.Name;
}

// Traces: BeforeAndAfter matches b at index 1 of abc, so $` is a and $' is c, giving a<a|c>c;
// TwoDigitsFallBackToOne reads $10 as group 1 then a literal 0 because there is no group 10; with
// x* on abc, an empty match occurs at all four positions, and each step after one moves a whole
// character, which the multi-byte UTF-8 case checks.
INSTANTIATE_TEST_SUITE_P(Cases, ReplaceTest,
    ::testing::Values(TReplaceCase { "Groups", "(a)(b)", true, "xaby", "$2$1", "xbay" },
        TReplaceCase { "WholeMatch", "b", true, "abc", "[$&]", "a[b]c" },
        TReplaceCase { "Dollar", "b", true, "abc", "$$", "a$c" },
        TReplaceCase { "BeforeAndAfter", "b", true, "abc", "<$`|$'>", "a<a|c>c" },
        TReplaceCase { "GroupBeyondCountIsLiteral", "(a)(b)", true, "ab", "$3", "$3" },
        TReplaceCase { "GroupZeroIsLiteral", "(a)", true, "a", "$0", "$0" },
        TReplaceCase { "TwoDigitsFallBackToOne", "(a)", true, "a", "$10", "a0" },
        TReplaceCase { "UnsetGroupIsEmpty", "(x)?a", true, "a", "[$1]", "[]" },
        TReplaceCase { "LoneDollarAtEnd", "a", true, "a", "b$", "b$" },
        TReplaceCase { "GlobalReplacesEveryMatch", "a", true, "aaa", "b", "bbb" },
        TReplaceCase { "NotGlobalReplacesTheFirst", "a", false, "aaa", "b", "baa" },
        TReplaceCase { "EmptyMatchesStepOneCharacter", "x*", true, "abc", "-", "-a-b-c-" },
        TReplaceCase { "EmptyMatchesStepWholeCharacters", "x*", true, "가나", "-", "-가-나-" },
        TReplaceCase { "TextAroundStaysCopied", "v/(\\w+)", true, "see v/abc end", "$1", "see abc end" }),
    [](const auto& info) { return std::string(info.param.Name); });

// (\d)(x)? on a1b2x gives two global matches: 1 at index 1, whose unmatched optional group reports
// an empty string, and 2x at index 3; non-global gives one, and no match gives an empty list.
TEST(RegExpObjectTest, ExecuteGivesEveryMatchWhenGlobalAndTheFirstOtherwise)
{
    TRegExpObject re;
    re.SetPattern("(\\d)(x)?");
    re.SetGlobal(true);
    auto all = re.Execute("a1b2x");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].Value, "1");
    EXPECT_EQ(all[0].FirstIndex, 1u);
    EXPECT_EQ(all[0].SubMatches, (std::vector<std::string> { "1", "" }));
    EXPECT_EQ(all[1].Value, "2x");
    EXPECT_EQ(all[1].FirstIndex, 3u);

    re.SetGlobal(false);
    EXPECT_EQ(re.Execute("a1b2x").size(), 1u);
    EXPECT_TRUE(re.Execute("abc").empty());
}

TEST(RegExpObjectTest, PatternAndCaseChangesTakeEffect)
{
    TRegExpObject re;
    re.SetPattern("abc");
    EXPECT_FALSE(re.Test("ABC"));
    re.SetIgnoreCase(true);
    EXPECT_TRUE(re.Test("ABC"));
    // A new pattern keeps the ignore-case setting already made; only the pattern changes.
    re.SetPattern("xyz");
    EXPECT_FALSE(re.Test("ABC"));
    EXPECT_EQ(re.Pattern(), "xyz");
}

TEST(RegExpObjectTest, SwitchingAmongAFewPatternsCompilesEachOnce)
{
    // As every intake tests a text against the four address patterns in turn.
    const char* patterns[] = { "^a+$", "^b+$", "^[ab]+c$", "(" };
    const char* sources[] = { "aaa", "bb", "abc", "A" };
    TRegExpObject re;
    for (int round = 0; round < 50; ++round) {
        for (const bool ignoreCase : { false, true }) {
            re.SetIgnoreCase(ignoreCase);
            for (size_t p = 0; p < 3; ++p)
                for (size_t s = 0; s < 4; ++s) {
                    re.SetPattern(patterns[p]);
                    // Each source fits only its own pattern, except that with ignore case the
                    // uppercase A also fits ^a+$.
                    EXPECT_EQ(re.Test(sources[s]), p == s || (ignoreCase && p == 0 && s == 3))
                        << patterns[p] << " on " << sources[s];
                }
            // An invalid one raises every time, and is not taken for one of the others.
            re.SetPattern(patterns[3]);
            EXPECT_THROW((void)re.Test("a"), TRegExpError);
        }
    }
    // Three valid patterns times two case settings make six compilations over all fifty rounds, so
    // switching reuses compiled forms, and the failing pattern adds nothing to the count.
    EXPECT_EQ(re.Compilations(), 6u) << "three valid patterns, each with and without case";

    // More patterns than are kept compiled still each match as their own.
    for (int round = 0; round < 3; ++round)
        for (size_t n = 1; n <= 2 * TRegExpObject::CompiledKept; ++n) {
            // With twice CompiledKept distinct patterns some compiled forms must be dropped;
            // whichever are kept or recompiled must still match exactly n x's and not n+1.
            re.SetPattern("^x{" + std::to_string(n) + "}$");
            EXPECT_TRUE(re.Test(std::string(n, 'x')));
            EXPECT_FALSE(re.Test(std::string(n + 1, 'x')));
        }
}

TEST(RegExpObjectTest, InvalidPatternRaisesOnEveryOperation)
{
    for (const char* pattern : { "(", "a{2,1}", "[z-a]", "\xff" }) {
        TRegExpObject re;
        // SetPattern itself must not throw; the error surfaces on every later use, and each
        // pattern gets a fresh object.
        re.SetPattern(pattern);
        EXPECT_THROW((void)re.Test("a"), TRegExpError) << pattern;
        EXPECT_THROW((void)re.Execute("a"), TRegExpError) << pattern;
        EXPECT_THROW((void)re.Replace("a", "b"), TRegExpError) << pattern;
    }
    TRegExpObject re;
    re.SetPattern("a(b");
    try {
        (void)re.Test("ab");
        FAIL();
    } catch (const TRegExpError& e) {
        // For a(b the message must name offset 3, the end of the pattern, where the open group is
        // found unclosed.
        EXPECT_NE(std::string(e.what()).find("offset 3"), std::string::npos) << e.what();
    }
}

TEST(RegExpObjectTest, RunawayBacktrackingRaisesInsteadOfHanging)
{
    TRegExpObject re;
    // Nested + on forty a's with no b right after them backtracks exponentially, so the search
    // must raise instead of running on.
    re.SetPattern("(a+)+b");
    EXPECT_THROW((void)re.Test(std::string(40, 'a') + "!b"), TRegExpError);
    // The object stays usable.
    re.SetPattern("a+b");
    EXPECT_TRUE(re.Test("aab"));
}

TEST(RegExpObjectTest, SlowSearchAtManyPositionsRaises)
{
    // Every "<t>" costs a long backtrack through the tail; together they would run for minutes.
    std::string page;
    for (int i = 0; i < 20000; ++i)
        page += "<t>";
    page += std::string(200000, 'x');
    TRegExpObject re;
    // The 50 ms limit must cover the whole search rather than each start position, since every
    // single attempt is short but the 20000 attempts together are not.
    re.SetTimeLimit(std::chrono::milliseconds(50));
    re.SetPattern("<t>(.+)<\\/t>");
    EXPECT_THROW((void)re.Test(page), TRegExpError);
}

TEST(RegExpObjectTest, LongPageWithOneMatchIsFound)
{
    // A one-mebibyte page with a single title in the middle must trip neither limit, and $1
    // applied to the match value extracts the title.
    std::string page(1 << 20, 'x');
    page.insert(page.size() / 2, "<title>T</title>");
    TRegExpObject re;
    re.SetIgnoreCase(true);
    re.SetGlobal(true);
    re.SetPattern("<title>(.+)<\\/title>");
    auto matches = re.Execute(page);
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(re.Replace(matches[0].Value, "$1"), "T");
}

} // namespace
