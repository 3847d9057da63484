// Titles longer than a file name may be: the download goes to a name cut at a character, chosen before
// anything is fetched, and arrives whole under it, for both services.

#include "tests/app/roads/SiteTestWindow.h"

#include "app/qt/Prompts.h"

namespace {

class LongTitleRoadTest : public TSiteTest { };

// `count` characters taken in turn from `alphabet` (UTF-8), each of `width` bytes.
std::string Title(const std::string& alphabet, size_t width, size_t count)
{
    std::string title;
    for (size_t i = 0; i < count; ++i) {
        const size_t at = (i * 5 % (alphabet.size() / width)) * width;
        title += alphabet.substr(at, width);
    }
    return title;
}

const std::string Hangul = "가나다라마바사아자차카타파하한국어제목영상노래춤";
const std::string Kana = "あいうえおかきくけこ日本語動画東京音楽ソ表";

TEST_F(LongTitleRoadTest, KoreanYouTubeTitleOf101SyllablesArrivesUnderACutName)
{
    const std::string title = Title(Hangul, 3, 101);
    ASSERT_EQ(title.size(), 303u);
    const std::string url = AddVideo("longKOtitle", title, { 22 }, 300000);
    Create();
    S().SetURI(url);
    ASSERT_TRUE(WaitForEnd("longKOtitle"));
    ASSERT_EQ(StatusOf("longKOtitle"), StatusComplete);

    // 83 syllables of 3 bytes and ".mp4": 253 bytes; one syllable more would be 256.
    const std::string name = title.substr(0, 83 * 3) + ".mp4";
    EXPECT_EQ(Item("longKOtitle")->FileName, name);
    EXPECT_TRUE(Logged("제목:" + title));
    EXPECT_EQ(FilesIn(Downloads()), std::vector<std::string> { name });
    EXPECT_TRUE(ReadWholeFile(Downloads() + name) == Served(MediaURL("longKOtitle", 22)));
    EXPECT_TRUE(TestPrompts().Calls.empty());
}

TEST_F(LongTitleRoadTest, JapaneseNicoVideoTitleOf90CharactersArrivesUnderACutName)
{
    const std::string title = Title(Kana, 3, 90);
    ASSERT_EQ(title.size(), 270u);
    const std::string page = AddNico({ "sm4649", title + " ‐ ニコニコ動画(原宿)", "mp4", "", false, false });
    HoldNicoVideoSession();
    Create();
    S().SetURI(page);
    ASSERT_TRUE(WaitForEnd("sm4649"));
    ASSERT_EQ(StatusOf("sm4649"), StatusComplete);

    const std::string name = title.substr(0, 83 * 3) + ".mp4";
    EXPECT_EQ(Item("sm4649")->FileName, name);
    EXPECT_TRUE(Logged("제목:" + title));
    EXPECT_EQ(FilesIn(Downloads()), std::vector<std::string> { name });
    EXPECT_TRUE(ReadWholeFile(Downloads() + name) == Served("http://smile.test/smile?m=sm4649"));
    EXPECT_TRUE(TestPrompts().Calls.empty());
}

} // namespace
