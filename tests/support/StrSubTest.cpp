/*
 * Checks the byte-string helpers: hex parsing, 1-based matching and searching, buffer search,
 * replacement, line-end trimming, digit grouping and shortening for display. Replacement and
 * shortening are run under several system code pages, set per case by CodePageScope, because their
 * matches and cuts may only fall on character boundaries of the current code page.
 */
#include "support/StrSub.h"

#include "platform/text/CodePage.h"

#include <gtest/gtest.h>

namespace {

// Sets the system code page until the scope ends and then resets it, so each case in a loop starts
// from its own setting.
struct CodePageScope {
    explicit CodePageScope(const char* name) { platform::SetSystemCodePage(name); }
    ~CodePageScope() { platform::SetSystemCodePage(); }
};

TEST(HexToInt64, ReadsTheLeadingDigitsAndWraps)
{
    const struct {
        const char* text;
        int64_t value;
    } cases[] = {
        { "1f", 31 },
        { "12x4", 18 },
        { "", 0 },
        { "x1", 0 },
        { "FFEFEF", 0xFFEFEF },
        { "aBcD", 0xABCD },
        { "7fffffffffffffff", INT64_MAX },
        { "ffffffffffffffff", -1 },
        { "1234567890abcdef1", static_cast<int64_t>(0x234567890abcdef1) },
        { "ffff0000000000000002", 2 },
    };
    // Only the leading hex digits count, in either case, and digits beyond 64 bits wrap. Of
    // "ffff0000000000000002" only the low sixteen digits "0000000000000002" remain, giving 2.
    for (const auto& c : cases)
        EXPECT_EQ(HexToInt64(c.text), c.value) << c.text;
}

TEST(MatchStrAt, MatchesAtPositionUpToTheLastByte)
{
    const struct {
        const char* sub;
        const char* s;
        int pos;
        bool match;
    } cases[] = {
        { "-", "-h", 1, true },
        { "-", "-", 1, true }, // ends on the last byte
        { "-", "http://x", 1, false },
        { "-", "", 1, false },
        { "", "", 1, true },
        { "", "abc", 7, true },
        { "bc", "abc", 2, true },
        { "bcd", "abc", 2, false },
        { "BC", "abc", 2, false },
        { "c", "abc", 4, false },
        { "a", "abc", 0, false },
        { "a", "abc", -3, false },
    };
    // Positions are 1-based and the match is case-sensitive. A non-empty sub must fit before the
    // end of s, and a position of 0 or below never matches. An empty sub matches at 1 in "" and at
    // 7 in "abc".
    for (const auto& c : cases)
        EXPECT_EQ(MatchStrAt(c.sub, c.s, c.pos), c.match) << c.sub << " in " << c.s << " at " << c.pos;
}

TEST(PosEx, SearchesBetweenStartAndLast)
{
    const struct {
        const char* sub;
        const char* s;
        int start, last, pos;
    } cases[] = {
        { "b", "abcabc", 0, 0, 2 },
        { "bc", "abcabc", 3, 0, 5 },
        { "bc", "abcabc", 3, 4, 0 },
        { "bc", "abcabc", 3, 5, 5 },
        { "bc", "abcabc", 1, 100, 2 },
        { "bc", "abcabc", -5, 1, 0 },
        { "c", "abcabc", 4, 2, 0 },
        { "x", "", 0, 0, 0 },
        { "abcd", "abc", 0, 0, 0 },
        { "abc", "abc", 0, 0, 1 },
        { "", "abc", 0, 0, 0 },
        { "1.32", "1.32.0.0", 0, 0, 1 },
    };
    // The result is the 1-based position of the first match, or 0 if there is none. A non-zero
    // last limits where a match may begin, so "bc" at 5 is found with last 5 but not with last 4.
    // A last of 0 sets no limit, and an empty sub is never found.
    for (const auto& c : cases)
        EXPECT_EQ(PosEx(c.sub, c.s, c.start, c.last), c.pos)
            << c.sub << " in " << c.s << " from " << c.start << " to " << c.last;
}

TEST(SearchBuf, FindsTheWholePatternInsideTheRange)
{
    const std::string t = "abcabd";
    const char* b = t.data();
    const char* e = b + t.size();
    const std::string abd = "abd", x = "x", empty;
    // The result points to the first match lying wholly inside [begin, end), or is nullptr. An
    // empty pattern also gives nullptr.
    EXPECT_EQ(SearchBuf(b, e, abd.data(), abd.data() + 3), b + 3);
    EXPECT_EQ(SearchBuf(b, e - 1, abd.data(), abd.data() + 3), nullptr); // would run past the range
    EXPECT_EQ(SearchBuf(b, e, x.data(), x.data() + 1), nullptr);
    EXPECT_EQ(SearchBuf(b, e, empty.data(), empty.data()), nullptr);
    EXPECT_EQ(SearchBuf(b, b + 2, abd.data(), abd.data() + 3), nullptr);
    EXPECT_EQ(AnsiSearchBuf(nullptr, nullptr, abd.data(), abd.data() + 3), nullptr);
}

TEST(ReplaceString, ReplacesNonOverlappingOccurrences)
{
    const struct {
        const char *s, *oldText, *newText;
        bool ignoreCase;
        const char* result;
    } cases[] = {
        // clang-format off
        { "abc", "", "x", false, "abc" },
        { "abc", "", "x", true, "abc" },
        { "", "a", "x", false, "" },
        { "aaaa", "aa", "b", false, "bb" },
        { "aaa", "aa", "b", false, "ba" },
        { "abc", "x", "y", false, "abc" },
        { "a-b-c", "-", "", false, "abc" },
        { "a-b-c", "-", "<->", false, "a<->b<->c" },
        { "/home/user/vumble", "/", "-", false, "-home-user-vumble" },
        { "ABC x abc y AbC", "abc", "#", false, "ABC x # y AbC" },
        { "ABC x abc y AbC", "abc", "#", true, "# x # y #" },
        { "Keep ABC Case", "abc", "-", true, "Keep - Case" },
        { "XaBx", "AB", "", true, "Xx" },
        { "aaaaaaaaa", "a", "xy", false, "xyxyxyxyxyxyxyxyxy" }, // more occurrences than bytes / 4
        // clang-format on
    };
    // Matches are taken left to right without overlap, so "aaa" with "aa" becomes "ba". ignoreCase
    // only widens what matches, and an empty oldText leaves s unchanged.
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceString(c.s, c.oldText, c.newText, c.ignoreCase), c.result)
            << c.s << " / " << c.oldText << " / " << c.newText << " / " << c.ignoreCase;
}

TEST(ReplaceString, KeepsBytesAfterANulAndAroundThem)
{
    const std::string s("\0a\0a", 4);
    // NUL bytes are ordinary bytes here, whether they appear in s or in oldText.
    EXPECT_EQ(ReplaceString(s, "a", "b", false), std::string("\0b\0b", 4));
    EXPECT_EQ(ReplaceString(s, std::string("\0", 1), "-", false), "-a-a");
}

TEST(ReplaceString, NeverMatchesAcrossDoubleByteCharacters)
{
    struct Case {
        const char* codePage;
        std::string s, oldText, newText;
        bool ignoreCase;
        std::string result;
    };
    const Case cases[] = {
        // Two Hangul syllables B0A1 B0A2: "A1 B0" is the trail of one and the lead of the next.
        { "CP949", "\xB0\xA1\xB0\xA2", "\xA1\xB0", "x", false, "\xB0\xA1\xB0\xA2" },
        { "CP949", "\xB0\xA1\xB0\xA2", "\xB0\xA2", "x", false, "\xB0\xA1x" },
        // The trail byte 41 ("A") of 81 41 is no letter to the replace, with or without case.
        { "CP949", "\x81\x41 a A", "a", "-", true, "\x81\x41 - -" },
        { "CP949", "\x81\x41 a A", "A", "-", false, "\x81\x41 a -" },
        // A trail byte that is also a lead-byte value: the character right behind it still matches.
        { "CP949", "\xC1\xB0\xB0\xB0\xB0\xA1", "\xB0\xB0", "#", false, "\xC1\xB0#\xB0\xA1" },
        // CP932: 83 5C is one katakana whose trail byte is "\"; it is not a path separator.
        { "CP932", "C:\\\x83\x5C\\x", "\\", "/", false, "C:/\x83\x5C/x" },
        // A1 is a lead byte in CP949 but a half-width katakana in CP932.
        { "CP949", "\xA1\x41\x41", "A", "a", false, "\xA1\x41\x61" },
        { "CP932", "\xA1\x41\x41", "A", "a", false, "\xA1\x61\x61" },
        { "CP949", "\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1", "\xB0\xA1", "-", false, "------" },
        { "CP949", "\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1", "\xA1\xB0", "-", false,
            "\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1" },
        // UTF-8: a continuation byte never starts a match.
        { "UTF-8", "\xED\x95\x9C\x95\x9C", "\x95\x9C", "x", false, "\xED\x95\x9C\x95\x9C" },
        { "UTF-8", "\xED\x95\x9C\xED\x95\x9C", "\xED\x95\x9C", "a", false, "aa" },
    };
    // A match may only start on a character boundary of the current code page. A byte pair
    // straddling two characters, or a trail byte that looks like ASCII, is never replaced.
    for (const auto& c : cases) {
        // The scope ends with each iteration, so the previous case's code page is reset before
        // this one is set.
        CodePageScope cp(c.codePage);
        EXPECT_EQ(ReplaceString(c.s, c.oldText, c.newText, c.ignoreCase), c.result) << c.codePage;
    }
}

TEST(ReplaceString, LargeTextIsReplacedWhole)
{
    std::string s;
    std::string expected;
    for (int i = 0; i < 10000; ++i) {
        s += "<br>line " + std::to_string(i);
        expected += "\nline " + std::to_string(i);
    }
    // Ten thousand replacements in one call must give the whole expected text, both with and
    // without ignoreCase.
    EXPECT_EQ(ReplaceString(s, "<BR>", "\n", true), expected);
    EXPECT_EQ(ReplaceString(s, "<br>", "\n", false), expected);
}

TEST(WithoutFinalLineEnds, CutsEveryLineEndAtTheEndOnly)
{
    // CR and LF bytes are removed only at the very end, however many there are, and line ends
    // inside the text stay.
    EXPECT_EQ(WithoutFinalLineEnds("1.33\r\n"), "1.33");
    EXPECT_EQ(WithoutFinalLineEnds("1.33\n\n"), "1.33");
    EXPECT_EQ(WithoutFinalLineEnds("1.33/a\r\nb\r\n"), "1.33/a\r\nb");
    EXPECT_EQ(WithoutFinalLineEnds("END\r"), "END");
    EXPECT_EQ(WithoutFinalLineEnds("\r\n"), "");
}

TEST(GroupedDigits, PutsACommaBetweenGroupsOfThree)
{
    EXPECT_EQ(GroupedDigits(0), "0");
    EXPECT_EQ(GroupedDigits(999), "999");
    EXPECT_EQ(GroupedDigits(1000), "1,000");
    EXPECT_EQ(GroupedDigits(1025), "1,025");
    EXPECT_EQ(GroupedDigits(123456789), "123,456,789");
}

// Joins piece the given number of times, so zero times gives an empty string.
std::string Repeated(const std::string& piece, size_t times)
{
    std::string s;
    for (size_t i = 0; i < times; ++i)
        s += piece;
    return s;
}

TEST(ShortenedText, KeepsTheBeginningInWholeCharactersAndNamesTheLength)
{
    const struct {
        const char* codePage;
        std::string utf8; // the text, in the source's encoding
        std::string shown; // its beginning as shown, in the source's encoding
    } cases[] = {
        // "동" takes three bytes in UTF-8 and two in CP949: the cut at 10 bytes falls inside one in both.
        { "UTF-8", "x" + Repeated("동", 400), "x동동동" },
        { "CP949", "x" + Repeated("동", 400), "x동동동동" },
        { "CP949", "xy" + Repeated("동", 400), "xy동동동동" },
        { "UTF-8", Repeated("a", 1025), Repeated("a", 10) },
    };
    // ShortenedText keeps at most the given number of bytes, backed up to a character start, and
    // then appends "… (" with the full length grouped. In CP949, "x" plus four two-byte characters
    // is 9 bytes; the tenth is the lead byte of a fifth, so the cut drops it.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.codePage) + " " + c.shown);
        const CodePageScope scope(c.codePage);
        const std::string text = platform::Utf8ToCodePage(c.utf8);
        EXPECT_EQ(platform::CodePageToUtf8(ShortenedText(text, 10)),
            c.shown + "… (" + GroupedDigits(text.size()) + "바이트)");
        // A limit equal to the length returns the text unchanged, with no suffix.
        EXPECT_EQ(ShortenedText(text, text.size()), text);
    }
    // Bytes that are no character: the cut goes back no further than a character can be long.
    const CodePageScope scope("UTF-8");
    // Twenty stray bytes with a limit of 10 keep 7, because the cut backs up three bytes and stops
    // there.
    EXPECT_EQ(ShortenedText(Repeated("\x80", 20), 10), Repeated("\x80", 7) + "… (20바이트)");
}

} // namespace
