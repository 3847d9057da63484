// Skin files, the skin menu and the skin the layout file keeps.

#include "app/widgets/Skins.h"
#include "queue/IniFile.h"
#include "tests/app/shell/ShellTestWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// One skin file for AddSkinFromFile. Registered is both the expected return value and whether a
// second entry follows the built-in one. SkinName and StyleSheet are checked only for registered
// files.
struct TSkinFileCase {
    const char* Name;
    const char* File;
    std::string Text;
    bool Registered;
    std::string SkinName;
    QString StyleSheet;
};

TEST(SkinManagerTest, ReadsWhatASkinFileHoldsAndSkipsWhatIsNoSkin)
{
    TTempDir dir;
    // Accepted: markers in any case, CRLF line ends, a trimmed Name ("Name = Blue " gives "Blue"),
    // and the file name without its extension when there is no Name ("Plain.SKN" gives "Plain").
    // The style sheet keeps its own line ends. Rejected: no [Skin] section, bytes that are not
    // text, a name that is not UTF-8, and more than MaxFileSize bytes.
    const TSkinFileCase cases[] = {
        { "Whole", "a.skn", "[Skin]\nName=Aluminum\n[StyleSheet]\nQToolBar { background: #ddd; }\n", true, "Aluminum",
            QStringLiteral("QToolBar { background: #ddd; }\n") },
        { "CrLfAndCaseOfTheMarker", "b.skn", "[skin]\r\nName = Blue \r\n[stylesheet]\r\nQMenu {}\r\n", true, "Blue",
            QStringLiteral("QMenu {}\r\n") },
        { "NoNameTakesTheFileName", "Plain.SKN", "[Skin]\n[StyleSheet]\n", true, "Plain", QString() },
        { "NoStyleSheet", "c.skn", "[Skin]\nName=Bare\n", true, "Bare", QString() },
        { "NoSkinSection", "d.skn", "[Other]\nName=X\n[StyleSheet]\nQMenu {}\n", false, "", QString() },
        { "NotText", "e.skn", std::string("\x00\xff\xfe[Skin\x01", 7), false, "", QString() },
        { "NameNotUtf8", "f.skn", "[Skin]\nName=\xff\xfe\n", false, "", QString() },
        { "TooLarge", "g.skn", "[Skin]\nName=Big\n[StyleSheet]\n" + std::string(TSkinManager::MaxFileSize, ' '), false,
            "", QString() },
    };
    for (const TSkinFileCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh manager for each case, so each one starts with only the built-in skin.
        TSkinManager skins;
        WriteWholeFile(dir.File(c.File), c.Text);
        EXPECT_EQ(skins.AddSkinFromFile(dir.File(c.File)), c.Registered);
        // The built-in "Xito" stays at index 0, and a registered file adds exactly one entry after
        // it.
        ASSERT_EQ(skins.Skins().size(), c.Registered ? 2u : 1u);
        EXPECT_EQ(skins.Skins()[0].Name, "Xito");
        if (c.Registered) {
            EXPECT_EQ(skins.Skins()[1].Name, c.SkinName);
            EXPECT_EQ(skins.Skins()[1].StyleSheet, c.StyleSheet);
        }
    }
    TSkinManager skins;
    // A missing file is refused, and a missing folder counts zero skins rather than failing.
    EXPECT_FALSE(skins.AddSkinFromFile(dir.File("missing.skn")));
    EXPECT_EQ(skins.AddSkinsFromFolder(dir.File("no such folder")), 0);
}

TEST(SkinManagerTest, ASkinOfTheSameNameReplacesTheOlderOne)
{
    TTempDir dir;
    // "XITO" matches the built-in "Xito" regardless of case, so it replaces it: the count stays 1
    // and the style sheet is the file's.
    WriteWholeFile(dir.File("x.skn"), "[Skin]\nName=XITO\n[StyleSheet]\nQMenu { color: red; }\n");
    TSkinManager skins;
    std::string changed;
    // OnSkinChange gets the skin being applied, so the stored name "XITO" shows up here even
    // though SetSkin was given "xito".
    skins.OnSkinChange = [&](const TSkin& skin) { changed = skin.Name; };
    ASSERT_TRUE(skins.AddSkinFromFile(dir.File("x.skn")));
    ASSERT_EQ(skins.Skins().size(), 1u);
    EXPECT_EQ(skins.Skins()[0].StyleSheet, QStringLiteral("QMenu { color: red; }\n"));
    EXPECT_TRUE(skins.SetSkin("xito"));
    EXPECT_EQ(changed, "XITO");
    // A name that matches nothing fails and leaves the current skin as it was.
    EXPECT_FALSE(skins.SetSkin("Nothing"));
    EXPECT_EQ(skins.CurrentSkin(), "XITO");
}

class SkinMenuTest : public TShellTest {
protected:
    // Each skin action's text, with "*" on the checked one, so order and selection compare as one
    // list.
    static QStringList MenuEntries(TMainWnd& w)
    {
        QStringList names;
        for (const QAction* a : w.SpTBXSkinGroupItem1->actions())
            names << a->text() + (a->isChecked() ? QStringLiteral("*") : QString());
        return names;
    }
};

TEST_F(SkinMenuTest, WithoutSkinFilesTheMenuHoldsTheBuiltInSkin)
{
    TMainWnd& w = Create();
    EXPECT_EQ(MenuEntries(w), QStringList { QStringLiteral("Xito*") });
    // The View theme menu shares the skin group's own actions.
    EXPECT_EQ(w.MenuViewTheme->actions(), w.SpTBXSkinGroupItem1->actions());
    // Even the built-in skin applies a non-empty style sheet.
    EXPECT_FALSE(w.styleSheet().isEmpty());

    // An empty folder, or one without skins, leaves the menu as it is.
    std::filesystem::create_directory(Dir() + "skins");
    // Only .skn files are read, so a .txt with a [Skin] section is not offered.
    WriteWholeFile(Dir() + "skins/readme.txt", "[Skin]\nName=NotASkinFile\n");
    TMainWnd& again = Create();
    EXPECT_EQ(MenuEntries(again), QStringList { QStringLiteral("Xito*") });
}

TEST_F(SkinMenuTest, APickedSkinIsAppliedAndKeptInTheLayout)
{
    std::filesystem::create_directory(Dir() + "skins");
    WriteWholeFile(Dir() + "skins/b.skn", "[Skin]\nName=Blue\n[StyleSheet]\nQToolBar { background: blue; }\n");
    WriteWholeFile(Dir() + "skins/a.skn", "[Skin]\nName=회색\n[StyleSheet]\nQToolBar { background: grey; }\n");
    WriteWholeFile(Dir() + "skins/broken.skn", "no skin here");
    TMainWnd& w = Create();
    // After the built-in skin, entries follow the files' names (a.skn, then b.skn), not the order
    // they were written; broken.skn is skipped.
    EXPECT_EQ(
        MenuEntries(w), (QStringList { QStringLiteral("Xito*"), QStringLiteral("회색"), QStringLiteral("Blue") }));

    // Index 2 is "Blue", per the list just checked.
    w.SpTBXSkinGroupItem1->actions()[2]->trigger();
    EXPECT_EQ(w.SkinManager.CurrentSkin(), "Blue");
    EXPECT_EQ(w.styleSheet(), QStringLiteral("QToolBar { background: blue; }\n"));
    EXPECT_EQ(
        MenuEntries(w), (QStringList { QStringLiteral("Xito"), QStringLiteral("회색"), QStringLiteral("Blue*") }));
    // Picking a skin leaves AppConfig unmodified; the choice reaches layout.ini under
    // ExtraOptions/Skin when the window is destroyed.
    EXPECT_FALSE(AppConfig->Modified);
    Destroy();
    EXPECT_EQ(TIniFile(Dir() + "layout.ini").ReadString("ExtraOptions", "Skin", ""), "Blue");

    // A new window reads the saved name back and applies its style sheet.
    TMainWnd& again = Create();
    EXPECT_EQ(again.SkinManager.CurrentSkin(), "Blue");
    EXPECT_EQ(again.styleSheet(), QStringLiteral("QToolBar { background: blue; }\n"));

    // The skin's file went: the built-in skin takes its place.
    Destroy();
    std::filesystem::remove(Dir() + "skins/b.skn");
    // The saved "Blue" no longer matches any file, so the window falls back to "Xito" and checks
    // it.
    TMainWnd& third = Create();
    EXPECT_EQ(third.SkinManager.CurrentSkin(), "Xito");
    EXPECT_EQ(MenuEntries(third), (QStringList { QStringLiteral("Xito*"), QStringLiteral("회색") }));
}

} // namespace
