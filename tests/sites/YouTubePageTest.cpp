// Reading a watch page for its title and format map, and choosing the media address from the map.

#include "tests/sites/SiteTestEngine.h"

#include "platform/text/CodePage.h"
#include "sites/YouTubePage.h"

namespace {

const std::string Map = "&amp;fmt_url_map=";
const std::string Title = "<meta name=\"title\" content=\"";

struct TPageCase {
    const char* Name;
    std::string Page;
    std::string Title;
    std::string FormatMap;
};

TEST(YouTubePageTest, TitleAndMapComeFromTheirFirstMatchingLines)
{
    const TPageCase cases[] = {
        { "OneLineHoldsBoth", Title + "both\">" + Map + "22%7Chttp%3A%2F%2Fa%2Fb&amp;x=1\n" + Title + "later\">",
            "both", Map + "22|http://a/b" },
        // Once a title is known, later content attributes (description, a player line with the map) leave it.
        { "LaterContentLinesKeepTheTitle",
            Title + "first\">\n<meta name=\"description\" content=\"second\">\n<embed content=\"third\" flashvars=\""
                + Map + "18%7Cm&amp;t=1\">\n",
            "first", Map + "18|m" },
        { "TitleAfterTheMap", "x\n" + Map + "18%7Cm1\n" + Map + "22%7Cm2\n" + Title + "late\">\n", "late",
            Map + "18|m1" },
        { "LineBreaksOfEveryKind", "a\r" + Title + "cr\">\r\n" + Map + "18%7Cm\nb", "cr", Map + "18|m" },
        { "CarriageReturnEndsALine", Title + "split\r\">\n" + Title + "whole\">", "whole", "" },
        { "NulEndsTheText", Title + "t\">\n" + std::string(1, '\0') + Map + "18%7Cm\n", "t", "" },
        { "LineThatIsNoUtf8IsSkipped", Title + "bad\xff\">\n" + Title + "good\">", "good", "" },
        { "LettersInAnyCase", "<META CONTENT=\"Upper\">\n&AMP;FMT_URL_MAP=22%7Cm", "Upper", "&AMP;FMT_URL_MAP=22|m" },
        { "TitleCleanedAsFound", Title + "YouTube - a&amp;quot;b: c\">", "a&quot;b_ c", "" },
        { "CleanedToNothingLooksFurther", Title + "YouTube - \">\n" + Title + "next\">", "next", "" },
        { "EmptyAttributeIsNoTitle", "content=\"\"\n" + Title + "real\">", "real", "" },
        { "NothingToFind", "<html>\n<body>\n</body>\n</html>\n", "", "" },
        { "Empty", "", "", "" },
    };
    TRegExp regExp;
    regExp.IgnoreCase = true;
    regExp.Global = true;
    for (const TPageCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TYouTubePage page = ReadYouTubePage(c.Page, regExp);
        EXPECT_EQ(page.Title, c.Title);
        EXPECT_EQ(page.FormatMap, c.FormatMap);
        EXPECT_EQ(page.Error, TYouTubePage::TError::None);
    }
}

TEST(YouTubePageTest, CharactersTheCodePageLacksBecomeUnderscoresInTheTitle)
{
    platform::SetSystemCodePage("CP949");
    TRegExp regExp;
    regExp.IgnoreCase = true;
    const TYouTubePage page = ReadYouTubePage(Title + "한국 \xF0\x9F\x98\x80 clip\">", regExp);
    EXPECT_EQ(page.Title, platform::Utf8ToCodePage("한국 _ clip"));
    platform::SetSystemCodePage();
}

TEST(YouTubePageTest, FormatTableAndExtensions)
{
    EXPECT_EQ(YouTubeFormatCodes(0), (std::vector<int> { 35, 34 }));
    EXPECT_EQ(YouTubeFormatCodes(1), (std::vector<int> { 22, 18 }));
    EXPECT_EQ(YouTubeFormatCodes(2), (std::vector<int> { 38, 37, 22, 18 }));
    EXPECT_TRUE(YouTubeFormatCodes(3).empty());
    EXPECT_TRUE(YouTubeFormatCodes(-1).empty());
    EXPECT_EQ(YouTubeExtension(1), ".mp4");
    EXPECT_EQ(YouTubeExtension(3), ".mp4");
    EXPECT_EQ(YouTubeExtension(0), ".flv");
    EXPECT_EQ(YouTubeExtension(-2), ".flv");
}

struct TSelectCase {
    const char* Name;
    int DownloadType;
    std::string Map; // decoded
    std::string Expected; // MediaURL afterwards; it starts as "earlier"
};

class SelectFormatTest : public TSiteEngineTest { };

TEST_F(SelectFormatTest, TheFirstCodePresentDecidesEvenWhenItsPatternFails)
{
    const TSelectCase cases[] = {
        { "HdSkipsMissingCodes", 2, Map + "18|A,22|B", "B" },
        { "FlvFirstCode", 0, Map + "34|B,35|A", "A" },
        { "CodeWithoutAddressStopsTheSearch", 0, Map + "35|,34|B", "earlier" },
        { "DigitsEndingALongerCode", 0, Map + "135|X,34|B", "X" },
        { "EncodedCommaEndsTheAddress", 1, Map + "22|http://a/b,c", "http://a/b" },
        { "NoCodeOfTheType", 1, Map + "35|A", "earlier" },
        { "TypeWithoutCodes", 5, Map + "22|A", "earlier" },
        { "AddressRunsToTheEnd", 1, Map + "18|http://m/x?a=1&b=2", "http://m/x?a=1&b=2" },
    };
    TSiteResolver& w = Create();
    for (const TSelectCase& c : cases) {
        SCOPED_TRACE(c.Name);
        AppConfig->YouTubeDownloadType = c.DownloadType;
        TVideoData v;
        v.MediaURL = "earlier";
        w.SelectFormat(&v, c.Map);
        EXPECT_EQ(v.MediaURL, c.Expected);
    }
}

} // namespace
