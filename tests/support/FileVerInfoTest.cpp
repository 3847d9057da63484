/*
 * Checks that the version-block reader picks the string table matching the LANG locale, reads the
 * running program's own file after Loaded(), and returns empty strings whenever no block could be
 * read. One TFileVerInfo is reused across files: SetFileName switches its source and its validity,
 * and Loaded() fills in the program's own file only when no file is named yet.
 */
#include "support/FileVerInfo.h"

#include "tests/common/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

class FileVerInfoTest : public ::testing::Test {
protected:
    // LC_ALL and LC_MESSAGES take precedence over LANG in the POSIX locale rules, so clearing them
    // lets Language() alone choose the translation.
    void SetUp() override
    {
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
    }
    static void Language(const char* lang) { setenv("LANG", lang, 1); }
};

TEST_F(FileVerInfoTest, LoadsTheProgramsOwnBlockInTheUsersLanguage)
{
    TFileVerInfo info;
    EXPECT_FALSE(info.Valid());
    EXPECT_EQ(info.GetFileVersion(), "");
    info.Loaded();
    ASSERT_TRUE(info.Valid());
    EXPECT_EQ(info.FileName(), std::filesystem::read_symlink("/proc/self/exe").string());

    const struct {
        const char* lang;
        const char* translation;
        const char* version;
    } cases[] = {
        { "ko_KR.UTF-8", "041204B0", "1.32.0.0 \xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4" },
        { "en_US.UTF-8", "000004B0", "1.32.0.0" },
        { "ja_JP.UTF-8", "000004B0", "1.32.0.0" },
    };
    for (const auto& c : cases) {
        Language(c.lang);
        // Korean gets its own table, while the English and Japanese settings both fall back to the
        // same table.
        EXPECT_EQ(info.GetTranslation(), c.translation) << c.lang;
        EXPECT_EQ(info.GetFileVersion(), c.version) << c.lang;
        EXPECT_EQ(info.GetStringValue("ProductName"), "VumbleDownloader") << c.lang;
    }
    EXPECT_EQ(info.QueryValue("\\StringFileInfo\\000004B0\\Missing"), "");
}

TEST_F(FileVerInfoTest, TheLastEntryInTheUsersLanguageWins)
{
    TFileVerInfo info;
    info.SetFileName(VERSION_SAMPLE);
    ASSERT_TRUE(info.Valid());
    Language("ko_KR.UTF-8");
    // The sample file holds several entries for the user's language, and the last one listed is
    // chosen.
    EXPECT_EQ(info.GetTranslation(), "041203B5");
    EXPECT_EQ(info.GetFileVersion(), "2.5.7.11 ko-949");
}

TEST_F(FileVerInfoTest, AFileWithoutABlockIsNotValidUntilTheProgramIsSetAgain)
{
    TTempDir dir;
    WriteWholeFile(dir.File("script.vbs"), "MsgBox 1");
    TFileVerInfo info;
    info.Loaded();
    ASSERT_TRUE(info.Valid());
    const std::string self = info.FileName();

    for (const std::string& file : { dir.File("script.vbs"), dir.File("missing.dll"), std::string() }) {
        info.SetFileName(file);
        EXPECT_FALSE(info.Valid()) << file;
        EXPECT_EQ(info.GetTranslation(), "") << file;
        EXPECT_EQ(info.GetFileVersion(), "") << file;
    }
    info.SetFileName(self);
    EXPECT_TRUE(info.Valid());
    EXPECT_NE(info.GetFileVersion(), "");

    // Loaded() leaves a named file alone.
    info.SetFileName(VERSION_SAMPLE);
    info.Loaded();
    EXPECT_EQ(info.FileName(), VERSION_SAMPLE);
}

} // namespace
