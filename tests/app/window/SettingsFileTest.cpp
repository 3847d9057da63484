// The settings file as the window saves it: a file the user made read-only is left as it stands, and the user is
// told: in the log once in the run, at once when the file is read-only from the start, and on standard error
// when changes are left unsaved at the end, where the log goes with the window.

#include "app/widgets/LogMemo.h"
#include "platform/kernel/EndSignalsTestSeam.h"
#include "platform/text/CodePage.h"
#include "tests/app/window/TestMainWindow.h"
#include "tests/qtmain/KoreanCodePage.h"

#include <QAction>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <sys/stat.h>

namespace {

std::string Notice(const std::string& iniFile)
{
    return iniFile + " 파일이 읽기 전용이라 바뀐 설정을 저장하지 않습니다. 바뀐 설정은 이번 실행에만 쓰입니다.";
}

long CountOf(const std::vector<std::string>& lines, const std::string& line)
{
    return std::count(lines.begin(), lines.end(), line);
}

mode_t ModeOf(const std::string& file)
{
    struct stat st { };
    EXPECT_EQ(::stat(file.c_str(), &st), 0);
    return st.st_mode & 07777;
}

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
    EXPECT_EQ(CountOf(t.LogLines(), Notice(t.IniFile())), 1);
    EXPECT_TRUE(TestPrompts().Messages().empty());
    AppConfig->Modified = true;
    testing::internal::CaptureStderr();
    t.Destroy();
    EXPECT_NE(testing::internal::GetCapturedStderr().find(Notice(t.IniFile())), std::string::npos);

    EXPECT_EQ(ReadWholeFile(t.IniFile()), text);
    EXPECT_EQ(ModeOf(t.IniFile()), 0444u);
}

struct TEndOnlyChange {
    const char* Name;
    QAction* TMainWnd::*Action;
};

TEST(SettingsFileTest, AFileReadOnlyFromTheStartIsToldAtOnceAndChangesLeftAtTheEndOnStandardError)
{
    // Changes that only the end would save: a display toggle and the clipboard switch.
    const TEndOnlyChange changes[] = {
        { "StayOnTop", &TMainWnd::ActionStayOnTop },
        { "ToggleToolBar", &TMainWnd::ActionToggleToolBar },
        { "CBChain", &TMainWnd::ActionCBChain },
    };
    for (const TEndOnlyChange& c : changes) {
        SCOPED_TRACE(c.Name);
        const TTempDir dir;
        const std::string ini = dir.File("vumble.ini");
        const std::string text = "[OPTIONS]\nUpdateCheck=0\n";
        WriteWholeFile(ini, text);
        ASSERT_EQ(::chmod(ini.c_str(), 0444), 0);
        AppConfig = new TConfig(dir.File("vumble"));
        platform::test_seam::ForgetProgramEnd();
        auto w = std::make_unique<TMainWnd>();
        const auto logLines = [&w] {
            std::vector<std::string> lines;
            for (const QString& line : w->MemoLog->toPlainText().split(QLatin1Char('\n')))
                lines.push_back(line.toStdString());
            return lines;
        };
        EXPECT_EQ(CountOf(logLines(), Notice(ini)), 1) << "at start, before any change";

        w->show();
        ((*w).*c.Action)->trigger();
        EXPECT_TRUE(AppConfig->Modified);
        EXPECT_EQ(CountOf(logLines(), Notice(ini)), 1);
        testing::internal::CaptureStderr();
        w.reset();
        EXPECT_NE(testing::internal::GetCapturedStderr().find(Notice(ini)), std::string::npos);
        EXPECT_EQ(ReadWholeFile(ini), text);
        EXPECT_EQ(ModeOf(ini), 0444u);
    }

    // A file that can be written tells nothing.
    const TTempDir dir;
    WriteWholeFile(dir.File("vumble.ini"), "[OPTIONS]\nUpdateCheck=0\n");
    AppConfig = new TConfig(dir.File("vumble"));
    platform::test_seam::ForgetProgramEnd();
    auto w = std::make_unique<TMainWnd>();
    w->show();
    w->ActionStayOnTop->trigger();
    testing::internal::CaptureStderr();
    w.reset();
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("읽기 전용"), std::string::npos);
    EXPECT_NE(ReadWholeFile(dir.File("vumble.ini")).find("FormStayOnTop=1"), std::string::npos);
}

TEST(SettingsFileTest, TheNotesReadRightUnderTheKoreanCodePage)
{
    const TKoreanCodePage korean;
    const TTempDir dir;
    const std::string ini = dir.File("vumble.ini");
    const std::string layout = dir.File("layout.ini");
    WriteWholeFile(ini, "[OPTIONS]\nUpdateCheck=0\n");
    WriteWholeFile(layout, "[ExtraOptions]\nLeft=40\n");
    for (const std::string& file : { ini, layout })
        ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    AppConfig = new TConfig(dir.File("vumble"));
    platform::test_seam::ForgetProgramEnd();
    auto w = std::make_unique<TMainWnd>();
    const QStringList lines = w->MemoLog->toPlainText().split(QLatin1Char('\n'));
    const std::string layoutNotice = layout + " 파일이 읽기 전용이라 창의 배치를 저장하지 않습니다.";
    EXPECT_TRUE(lines.contains(QString::fromStdString(Notice(ini)))) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.contains(QString::fromStdString(layoutNotice)));

    w->show();
    w->ActionStayOnTop->trigger();
    testing::internal::CaptureStderr();
    w.reset();
    // Standard error gets the code page's bytes, as a terminal under the locale shows them.
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(platform::Utf8ToCodePage(Notice(ini))), std::string::npos);
    EXPECT_NE(err.find(platform::Utf8ToCodePage(layoutNotice)), std::string::npos);
}

TEST(SettingsFileUnderKoreanLocaleTest, TheNotesReadRightUnderTheLocale)
{
    RunUnderKoreanLocale("SettingsFileTest.TheNotesReadRightUnderTheKoreanCodePage");
}

} // namespace
