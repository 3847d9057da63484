// The settings file as the window saves it: a file the user made read-only is left as it stands, and the log
// says so once in the run.

#include "tests/app/window/TestMainWindow.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

namespace {

TEST(SettingsFileTest, AReadOnlyFileIsLeftAsItStandsAndTheLogSaysSoOnce)
{
    TTestMainWindow t;
    const std::string text = "[OPTIONS]\nUpdateCheck=0\nAutoClose=0\n";
    t.Create(text);
    ASSERT_EQ(::chmod(t.IniFile().c_str(), 0444), 0);

    // Changes from the settings dialog, twice, and the changes still unsaved at the end.
    for (int i = 0; i < 2; ++i) {
        AppConfig->AutoClose = true;
        AppConfig->Modified = true;
        t.W().ApplyChangedSettings(false);
        EXPECT_TRUE(AppConfig->AutoClose);
    }
    const std::string notice
        = t.IniFile() + " 파일이 읽기 전용이라 바뀐 설정을 저장하지 않습니다. 바뀐 설정은 이번 실행에만 쓰입니다.";
    const auto lines = t.LogLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), notice), 1);
    EXPECT_TRUE(TestPrompts().Messages().empty());
    AppConfig->Modified = true;
    t.Destroy();

    EXPECT_EQ(ReadWholeFile(t.IniFile()), text);
    struct stat st { };
    ASSERT_EQ(::stat(t.IniFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

} // namespace
