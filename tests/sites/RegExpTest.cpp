/*
 * Runs the regular-expression wrapper, set up like the main window's object with case ignored and
 * every match, against the patterns the site code uses. An address is classified by the first
 * entry of VideoURLPatterns that matches. Replace with a group reference then cuts out the id, and
 * for NicoVideo the host. Because Replace swaps only the match, text around it stays in the
 * result. Further tests pin down the title, service-suffix, movie-type and format-map patterns on
 * sample pages, and show that a bad pattern or a runaway match surfaces as std::runtime_error.
 */
#include "platform/regex/RegExp.h"
#include "sites/SiteHosts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Set as the main window's object: ignoring case, every match.
struct TWindowRegExp : TRegExp {
    // Both flags are set here so every test starts from the window's settings.
    TWindowRegExp()
    {
        IgnoreCase = true;
        Global = true;
    }
};

struct TVideoURLCase {
    const char* Name;
    std::string Text;
    int Entry; // 1 to 4, 0 for none
    std::string ID;
    std::string Host; // NicoVideo: the host the watch page is rebuilt with
};

class VideoURLPatternTest : public ::testing::TestWithParam<TVideoURLCase> { };

// Classifies as the intake does: the first entry that matches, then the id (and host) by Replace.
TEST_P(VideoURLPatternTest, FirstMatchingEntryAndItsGroups)
{
    const TVideoURLCase& c = GetParam();
    TWindowRegExp re;
    int entry = 0;
    // The first match stops the loop, and re keeps that entry's pattern for the Replace calls
    // below.
    for (size_t i = 0; i < VideoURLPatterns.size() && entry == 0; ++i) {
        re.Pattern = VideoURLPatterns[i];
        if (re.Test(c.Text))
            entry = static_cast<int>(i) + 1;
    }
    ASSERT_EQ(entry, c.Entry);
    if (entry == 0)
        return;
    // YouTube entries 1 and 2 carry the id in group 1. NicoVideo entries 3 and 4 carry the host in
    // group 1 and the id in group 2.
    if (entry <= 2) {
        EXPECT_EQ(re.Replace(c.Text, "$1"), c.ID);
    } else {
        EXPECT_EQ(re.Replace(c.Text, "$2"), c.ID);
        EXPECT_EQ(re.Replace(c.Text, "$1"), c.Host);
    }
}

// Printing only the name keeps failure output readable.
void PrintTo(const TVideoURLCase& c, std::ostream* os)
{
    *os << c.Name;
}

// Text outside the match stays: "see " remains in front of the id. In FurtherLinesStay the match
// ends at "\r", leaving "\nsecond" behind the id.
INSTANTIATE_TEST_SUITE_P(Cases, VideoURLPatternTest,
    ::testing::Values(TVideoURLCase { "Watch", "http://www.youtube.com/watch?v=abcdefghijk", 1, "abcdefghijk", "" },
        TVideoURLCase { "WatchWithMoreParameters", "http://www.youtube.com/watch?feature=x&v=abc-_FGHIJK&hl=ja", 1,
            "abc-_FGHIJK", "" },
        TVideoURLCase { "CaseIgnoredButKept", "HTTP://WWW.YOUTUBE.COM/WATCH?V=AbCdEfGhIjK", 1, "AbCdEfGhIjK", "" },
        TVideoURLCase { "WordInFront", "see http://www.youtube.com/watch?v=abcdefghijk", 1, "see abcdefghijk", "" },
        TVideoURLCase {
            "BehindTheRedirector", "http://ime.nu/www.youtube.com/watch?v=abcdefghijk", 1, "abcdefghijk", "" },
        TVideoURLCase {
            "AgeCheck", "http://www.youtube.com/verify_age?next_url=/watch%3Fv%3Dabcdefghijk", 1, "abcdefghijk", "" },
        TVideoURLCase {
            "PlayerWithElevenCharacterId", "http://www.youtube.com/v/abcdefghijk&hl=ja", 1, "abcdefghijk", "" },
        TVideoURLCase { "PlayerWithShortId", "http://www.youtube.com/v/abc&hl=ja", 2, "abc&hl=ja", "" },
        TVideoURLCase { "FurtherLinesStay", "http://www.youtube.com/watch?v=abcdefghijk&a=b\r\nsecond", 1,
            "abcdefghijk\nsecond", "" },
        TVideoURLCase { "NicoQueryForm", "http://www.nicovideo.jp/watch?v=sm9&x=1#top", 3, "sm9", "www.nicovideo.jp" },
        TVideoURLCase { "NicoPathForm", "http://www.nicovideo.jp/watch/sm9", 4, "sm9", "www.nicovideo.jp" },
        TVideoURLCase { "NicoPathStopsOnlyAtSlash", "http://www.nicovideo.jp/watch/sm9?ref=top", 4, "sm9?ref=top",
            "www.nicovideo.jp" },
        TVideoURLCase {
            "NicoBehindTheRedirector", "http://ime.nu/www.nicovideo.jp/watch/sm9", 4, "sm9", "www.nicovideo.jp" },
        TVideoURLCase { "NicoBehindTheProxyPage", "http://nicoproxy.com/w.php/http://www.nicovideo.jp/watch/sm9", 4,
            "sm9", "www.nicovideo.jp" },
        TVideoURLCase { "NicoWithoutFirstLabel", "http://nicovideo.jp/watch/nm123", 4, "nm123", "nicovideo.jp" },
        TVideoURLCase { "OtherSite", "http://example.com/watch?v=abcdefghijk", 0, "", "" },
        TVideoURLCase { "NoScheme", "www.youtube.com/watch?v=abcdefghijk", 0, "", "" },
        TVideoURLCase { "Empty", "", 0, "", "" }),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(PagePatternTest, TitleAndItsServiceSuffix)
{
    TWindowRegExp re;
    const std::string html = "<html><head><TITLE>初音ミク ‐ ニコニコ動画(原宿)</TITLE></head></html>";
    re.Pattern = "<title>(.+)<\\/title>";
    ASSERT_TRUE(re.Test(html));
    const std::string element = re.Execute(html).at(0).Value;
    EXPECT_EQ(element, "<TITLE>初音ミク ‐ ニコニコ動画(原宿)</TITLE>");
    // Replace on the element alone leaves just the group's text.
    const std::string title = re.Replace(element, "$1");
    EXPECT_EQ(title, "初音ミク ‐ ニコニコ動画(原宿)");

    re.Pattern = "(\\s+)?‐(\\s+)?ニコニコ動画\\([^)]+\\)";
    ASSERT_TRUE(re.Test(title));
    EXPECT_EQ(re.Execute(title).at(0).Value, " ‐ ニコニコ動画(原宿)");
    // The blank and tab before the hyphen go into the first optional group, so the whole tail is
    // removed.
    EXPECT_EQ(re.Replace("Title \t‐ ニコニコ動画(秋)", ""), "Title");
    EXPECT_FALSE(re.Test("Title - ニコニコ動画(秋)")) << "the ASCII hyphen is another character";
    // "\s" is ASCII only: ideographic spaces around the hyphen keep the suffix from matching.
    EXPECT_FALSE(re.Test("Title　‐　ニコニコ動画(秋)"));
}

TEST(PagePatternTest, MovieType)
{
    TWindowRegExp re;
    re.Pattern = R"re(\("movie_type",[\s]+"([^"]+)"\))re";
    // A length of 31 confirms the raw literal keeps its backslashes as written.
    ASSERT_EQ(re.Pattern.size(), 31u);
    const std::string page = "so.addVariable(\"movie_type\",\t\"mp4\");";
    ASSERT_TRUE(re.Test(page));
    const std::string match = re.Execute(page).at(0).Value;
    EXPECT_EQ(match, "(\"movie_type\",\t\"mp4\")");
    EXPECT_EQ(re.Replace(match, "$1"), "mp4");
    EXPECT_FALSE(re.Test("(\"movie_type\",\"mp4\")")) << "at least one blank after the comma";
}

TEST(PagePatternTest, FormatMapEntry)
{
    TWindowRegExp re;
    re.Pattern = R"(35\|([^,]+))";
    const std::string map = "&amp;fmt_url_map=135|http://a/135,35|http://a/35,34|http://a/34";
    ASSERT_TRUE(re.Test(map));
    const std::string first = re.Execute(map).at(0).Value;
    EXPECT_EQ(first, "35|http://a/135") << "the first match wins, also inside a longer code";
    EXPECT_EQ(re.Replace(first, "$1"), "http://a/135");
}

TEST(RegExpTest, InvalidPatternAndRunawayMatchRaiseAsStdExceptions)
{
    TWindowRegExp re;
    re.Pattern = "([";
    // An invalid pattern is accepted on assignment and fails only when used.
    EXPECT_THROW((void)re.Test("x"), std::runtime_error);
    // The nested quantifier, run over 5000 letters ending in "!", backtracks past the match limit.
    re.Pattern = "(\\w+\\s?)+$";
    EXPECT_THROW((void)re.Test(std::string(5000, 'a') + "!"), std::runtime_error);
}

} // namespace
