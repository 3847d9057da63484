// Names made from long titles: cut at a character of the code page so that they fit in 255 bytes, and the
// temporary companions of names that already use up the 255 bytes.

#include "platform/kernel/FileNames.h"
#include "platform/text/CodePage.h"

#include <gtest/gtest.h>

namespace {

struct TCodePageScope {
    explicit TCodePageScope(const char* name) { platform::SetSystemCodePage(name); }
    ~TCodePageScope() { platform::SetSystemCodePage(); }
};

std::string Repeat(const std::string& s, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

// Korean syllables of every shape of CP949: trail bytes in the lead range (가 B0 A1), in the ASCII letters
// (갂 81 41, 똠 8C 63 in the extension) and the last of the table (힝 C8 FE).
const std::string KoreanMix = "가갂똠힝";
// ソ (83 5C) and 表 (95 5C) end in a backslash in CP932; ｱ is a single byte there.
const std::string Japanese = "日本語ソ表";

struct TFitCase {
    const char* Name;
    const char* CodePage;
    std::string Stem; // UTF-8, converted to the code page
    std::string Ext;
    std::string Expected; // the stem that stays, UTF-8
};

TEST(FileNames, TitlesAreCutAtACharacterSoTheNameFits)
{
    const TFitCase cases[] = {
        { "ShortTitleStays", "UTF-8", "clip", ".mp4", "clip" },
        { "KoreanUtf8", "UTF-8", Repeat("한", 101), ".mp4", Repeat("한", 83) },
        { "JapaneseUtf8", "UTF-8", Repeat("あ", 90), ".flv", Repeat("あ", 83) },
        { "AsciiJustFits", "UTF-8", std::string(251, 'a'), ".mp4", std::string(251, 'a') },
        { "AsciiOneOver", "UTF-8", std::string(252, 'a'), ".mp4", std::string(251, 'a') },
        { "FourByteCharacterAtTheEdge", "UTF-8", std::string(249, 'a') + "😀b", ".mp4", std::string(249, 'a') },
        { "TwoByteCharacterEndsExactly", "UTF-8", std::string(249, 'a') + "éé", ".mp4", std::string(249, 'a') + "é" },
        { "KoreanCp949", "CP949", "a" + Repeat(KoreanMix, 40), ".mp4", "a" + Repeat(KoreanMix, 31) + "가" },
        { "KoreanCp949HalfCharacterDropped", "CP949", Repeat(KoreanMix, 40), ".mp4", Repeat(KoreanMix, 31) + "가" },
        { "JapaneseCp932", "CP932", "ｱ" + Repeat(Japanese, 30), ".flv", "ｱ" + Repeat(Japanese, 25) },
        { "JapaneseCp932HalfCharacterDropped", "CP932", Repeat(Japanese, 30), ".flv", Repeat(Japanese, 25) },
        { "ExtensionLeavesNoRoom", "UTF-8", "clip", "." + std::string(260, 'x'), "" },
    };
    for (const TFitCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TCodePageScope scope(c.CodePage);
        const std::string stem = platform::Utf8ToCodePage(c.Stem);
        const std::string name = platform::FitFileName(stem, c.Ext);
        EXPECT_EQ(name, platform::Utf8ToCodePage(c.Expected) + c.Ext);
        if (c.Ext.size() < platform::MaxFileNameBytes) {
            EXPECT_LE(name.size(), platform::MaxFileNameBytes);
        }
        // Back to UTF-8 and again gives the same bytes: no character was cut in half.
        EXPECT_EQ(platform::Utf8ToCodePage(platform::CodePageToUtf8(name)), name);
    }
}

TEST(FileNames, CompanionsFitAndKeepLongNamesApart)
{
    TCodePageScope scope("UTF-8");
    EXPECT_EQ(platform::CompanionFileName(".", "clip.mp4", ".part"), ".clip.mp4.part");

    // Two names of 255 bytes that differ only at their end.
    const std::string a = Repeat("한", 82) + "ab가.mp4";
    const std::string b = Repeat("한", 82) + "ab나.mp4";
    ASSERT_EQ(a.size(), 255u);
    for (const std::string& name : { a, b }) {
        const std::string companion = platform::CompanionFileName(".", name, ".vumble.part");
        EXPECT_LE(companion.size(), platform::MaxFileNameBytes);
        EXPECT_EQ(companion.front(), '.');
        EXPECT_EQ(companion.substr(companion.size() - 12), ".vumble.part");
        EXPECT_EQ(platform::CompanionFileName(".", name, ".vumble.part"), companion);
        EXPECT_EQ(platform::Utf8ToCodePage(platform::CodePageToUtf8(companion)), companion);
    }
    EXPECT_NE(platform::CompanionFileName(".", a, ".part"), platform::CompanionFileName(".", b, ".part"));
}

} // namespace
