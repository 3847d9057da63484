// Reading a NicoVideo watch page for its title and movie type, and the media-information reply for the media
// address or the restriction notice.

#include "sites/NicoVideoPage.h"
#include "sites/SiteHosts.h"
#include "tests/common/FakeServices.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

struct TTitleCase {
    const char* Name;
    std::string Page;
    bool Found;
    std::string Title;
};

TEST(NicoVideoPageTest, TitleLosesTheServicesSuffixesAndIsCleaned)
{
    // The suffix is the Unicode hyphen, optional ASCII blanks, the service name and an optional
    // bracket, and it is removed wherever it stands ("A B"). In row 6, "&amp;quot;" is decoded
    // once to "&quot;". A plain "&quot;" becomes a quote, which, like ":" and "/", turns into "_".
    const TTitleCase cases[] = {
        { "SuffixWithBlanksAndBracket", "<head><title>新作 ‐ ニコニコ動画(原宿)</title></head>", true, "新作" },
        { "SuffixWithoutBlanks", "<title>新作‐ニコニコ動画(9)</title>", true, "新作" },
        { "FixedSuffixWithoutBracket", "<title>新作‐ニコニコ動画</title>", true, "新作" },
        { "AsciiHyphenIsNoSuffix", "<title>新作 - ニコニコ動画(原宿)</title>", true, "新作 - ニコニコ動画(原宿)" },
        { "SuffixRemovedWhereverItStands", "<title>A‐ニコニコ動画(x) B‐ニコニコ動画(x)</title>", true, "A B" },
        { "ReferencesAndFileNameCharacters", "<title>a &amp;quot;b&quot;: c/d ‐ ニコニコ動画(原宿)</title>", true,
            "a &quot;b__ c_d" },
        { "TagInCapitals", "<TITLE>Upper</TITLE>", true, "Upper" },
        { "TitleThatIsOnlyTheSuffix", "<title>‐ニコニコ動画(原宿)</title>", true, "" },
        { "NoTitleElement", "<head></head><body>sm9</body>", false, "" },
        { "EmptyTitleElement", "<title></title>", false, "" },
    };
    // The reader uses the caller's object, set up like the main window's: case ignored, every
    // match.
    TRegExp regExp;
    regExp.IgnoreCase = true;
    regExp.Global = true;
    for (const TTitleCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TNicoVideoPage page = ReadNicoVideoPage(c.Page, regExp);
        // TitleFound depends on a non-empty title element, not on what cleaning leaves: the
        // suffix-only title is found yet empty.
        EXPECT_EQ(page.TitleFound, c.Found);
        EXPECT_EQ(page.Title, c.Title);
        EXPECT_TRUE(page.TitleError.empty());
    }
}

struct TMovieTypeCase {
    const char* Name;
    std::string Script;
    std::string Type;
};

TEST(NicoVideoPageTest, MovieTypeIsTheQuotedValueAfterTheKey)
{
    // At least one blank must follow the comma and an empty value does not match. The key ignores
    // case, and the value is cleaned as part of a file name: "mp4/../x" gives "mp4_.._x".
    const TMovieTypeCase cases[] = {
        { "AsThePlayerIsGivenIt", "so.addVariable(\"movie_type\", \"mp4\");", "mp4" },
        { "SeveralBlanks", "(\"movie_type\",  \t\"flv\")", "flv" },
        { "KeyInCapitals", "(\"MOVIE_TYPE\", \"swf\")", "swf" },
        { "NoBlankAfterTheComma", "(\"movie_type\",\"mp4\")", "" },
        { "EmptyValue", "(\"movie_type\", \"\")", "" },
        { "NoKey", "so.addVariable(\"v\", \"sm9\");", "" },
        // The type becomes part of the file name.
        { "ValueNamingAPath", "(\"movie_type\", \"mp4/../x\")", "mp4_.._x" },
    };
    TRegExp regExp;
    regExp.IgnoreCase = true;
    regExp.Global = true;
    for (const TMovieTypeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Putting each script after a title shows that the type search leaves the title as read.
        const TNicoVideoPage page = ReadNicoVideoPage("<title>t</title><script>" + c.Script + "</script>", regExp);
        EXPECT_EQ(page.MovieType, c.Type);
        EXPECT_EQ(page.Title, "t");
    }
}

TEST(NicoVideoPageTest, ATitleTheEngineGivesUpOnCountsAsNoTitle)
{
    TRegExp regExp;
    regExp.IgnoreCase = true;
    regExp.Global = true;
    // Six million characters with no closing tag make the title search exceed the match limit,
    // while the movie type sits on a line of its own.
    const std::string page = "<title>" + std::string(6'000'000, 'a') + "\n(\"movie_type\", \"mp4\")";
    const TNicoVideoPage read = ReadNicoVideoPage(page, regExp);
    EXPECT_FALSE(read.TitleFound);
    EXPECT_EQ(read.Title, "");
    ASSERT_FALSE(read.TitleError.empty());
    // The message, the tag, the whole page and the pattern in use, on lines of their own.
    const std::string tail = "\r\nERROR(WebBrowserDocumentComplete)\r\n" + page + "\r\n" + NicoVideoTitlePattern;
    // The message comes first, so the error is longer than the tail it ends with.
    ASSERT_GT(read.TitleError.size(), tail.size());
    EXPECT_TRUE(read.TitleError.compare(read.TitleError.size() - tail.size(), tail.size(), tail) == 0);
    // The movie type is read on its own.
    EXPECT_EQ(read.MovieType, "mp4");
}

TEST(NicoVideoPageTest, MediaInformationAddressAsksForTheNewPlayerForNmIdsOnly)
{
    // "?as3=1" is added only when the id starts with "nm" in any letter case. "snm9" has "nm"
    // elsewhere, and "n" is too short.
    const std::pair<const char*, const char*> cases[] = {
        { "sm9", "http://flapi.nicovideo.jp/api/getflv/sm9" },
        { "nm9", "http://flapi.nicovideo.jp/api/getflv/nm9?as3=1" },
        { "NM9", "http://flapi.nicovideo.jp/api/getflv/NM9?as3=1" },
        { "nM9", "http://flapi.nicovideo.jp/api/getflv/nM9?as3=1" },
        { "snm9", "http://flapi.nicovideo.jp/api/getflv/snm9" },
        { "n", "http://flapi.nicovideo.jp/api/getflv/n" },
    };
    for (const auto& [id, url] : cases)
        EXPECT_EQ(NicoVideoInfoURL(id), url) << id;
}

struct TInfoCase {
    const char* Name;
    std::string Reply;
    bool Restricted;
    bool HasURL;
    std::string MediaURL;
};

TEST(NicoVideoPageTest, ReplyGivesTheFirstAddressOrTheRestrictionNotice)
{
    const std::string marker = SiteHosts::NicoVideoRestrictionMarker;
    // Each line is decoded before "url=" is looked for, and the value runs to the next "&" or the
    // end of the line: "%75rl%3Dx%26y" decodes to "url=x&y" and gives "x". Whichever comes first
    // of a url line and a raw notice decides the result. An encoded marker does not count.
    const TInfoCase cases[] = {
        { "AddressBetweenFields", "thread_id=1&url=http%3A%2F%2Fs.test%2Fa%3Fm%3D1&link=x", false, true,
            "http://s.test/a?m=1" },
        // Nothing behind the address: it runs to the end of the line instead of being lost.
        { "AddressAtTheEndOfTheLine", "done=true&url=http%3A%2F%2Fs.test%2Fb", false, true, "http://s.test/b" },
        { "FirstLineWithTheKeyWins", "a=1\nurl=first&x\nurl=second&", false, true, "first" },
        { "EveryKindOfLineBreak", "\r\n\r\nx=1\rurl=cr&y\r\n", false, true, "cr" },
        { "KeyItselfEncoded", "%75rl%3Dx%26y", false, true, "x" },
        // The line is decoded before the address is cut out of it.
        { "EncodedAmpersandEndsTheAddress", "url=http%3A%2F%2Fs%2Fa%26b%3D1", false, true, "http://s/a" },
        { "EmptyValue", "url=&x=1", false, true, "" },
        { "NoAddress", "closed=1&done=true", false, false, "" },
        { "Notice", "<html>\n<body>\n" + marker + "1>\nurl=x&\n", true, false, "" },
        { "NoticeAfterTheAddress", "url=a&\n" + marker + "1>", false, true, "a" },
        { "EncodedNoticeIsNoNotice", FakeUrlEncode(marker) + "\nurl=z&", false, true, "z" },
        { "LineThatIsNoUtf8IsSkipped", "url=\xff\xfe&\nurl=ok&", false, true, "ok" },
        { "NulEndsTheText", std::string("a=1\n\0url=x&", 11), false, false, "" },
        { "Empty", "", false, false, "" },
    };
    for (const TInfoCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The 11-byte row shows that an embedded NUL ends the reply, so the url line after it is
        // never read.
        const TNicoVideoInfo info = ReadNicoVideoInfo(c.Reply);
        EXPECT_EQ(info.Restricted, c.Restricted);
        EXPECT_EQ(info.HasURL, c.HasURL);
        EXPECT_EQ(info.MediaURL, c.MediaURL);
    }
}

} // namespace
