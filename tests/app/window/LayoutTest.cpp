// The layout file beside the program: what the window writes at exit and reads at start, and what it makes of
// a file that is damaged or out of date; the replaceable image strips.

#include "app/widgets/HogeListView.h"
#include "app/widgets/LogMemo.h"
#include "queue/IniFile.h"
#include "tests/app/shell/ShellTestWindow.h"
#include "tests/qtmain/EventPump.h"

#include <QAction>
#include <QDockWidget>
#include <QImage>
#include <QToolBar>

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

namespace {

class LayoutTest : public TShellTest {
protected:
    // The layout file sits in the test's own directory.
    [[nodiscard]] std::string LayoutFile() const { return Dir() + "layout.ini"; }
    // The window before writes its own layout as it goes: it goes first.
    void WriteLayout(const std::string& extraOptions)
    {
        Destroy();
        // Replaces the whole file, so only the given lines exist, all under [ExtraOptions].
        WriteWholeFile(LayoutFile(), "[ExtraOptions]\n" + extraOptions);
    }
    // Looks a column up by its Tag rather than its position and returns -1 when no column carries
    // that tag.
    static int ColumnWidth(TMainWnd& w, int tag)
    {
        const auto& columns = w.ListView->Columns();
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i].Tag == tag)
                return w.ListView->columnWidth(static_cast<int>(i));
        return -1;
    }
};

TEST_F(LayoutTest, WhatTheWindowWritesAtExitItFindsAtTheNextStart)
{
    TMainWnd& w = Create();
    w.show();
    w.setGeometry(120, 90, 700, 300);
    // Positions 0 and 6 are written as Column1 and Column7, since the file keys widths by tag.
    w.ListView->setColumnWidth(0, 333);
    w.ListView->setColumnWidth(6, 77);
    w.ActionToggleMenuBar->trigger();
    w.ActionToggleToolBar->trigger();
    ASSERT_FALSE(w.ToolbarMainMenu->isVisible());
    Destroy();

    TIniFile layout(LayoutFile());
    const struct {
        const char* Key;
        std::string Value;
    } written[] = {
        { "Skin", "Xito" },
        { "Top", "90" },
        { "Left", "120" },
        { "Width", "700" },
        { "Height", "300" },
        { "WindowState", "0" },
        { "Column1", "333" },
        { "Column7", "77" },
    };
    // The "missing" default makes an absent key fail the comparison instead of matching an empty
    // value.
    for (const auto& k : written)
        EXPECT_EQ(layout.ReadString("ExtraOptions", k.Key, "missing"), k.Value) << k.Key;
    // All seven column widths are written, not only the two that were changed.
    for (int tag = 1; tag <= 7; ++tag)
        EXPECT_TRUE(layout.ValueExists("ExtraOptions", "Column" + std::to_string(tag))) << tag;

    TMainWnd& again = Create("", false);
    EXPECT_EQ(again.geometry(), QRect(120, 90, 700, 300));
    EXPECT_EQ(ColumnWidth(again, 1), 333);
    EXPECT_EQ(ColumnWidth(again, 7), 77);
    EXPECT_EQ(again.SkinManager.CurrentSkin(), "Xito");
    // The menu bar's place and visibility come from the layout; the tool bar follows its setting.
    EXPECT_FALSE(again.ToolbarMainMenu->isVisibleTo(&again));
    EXPECT_FALSE(again.ActionToggleMenuBar->isChecked());
    EXPECT_FALSE(again.ToolbarToolBar->isVisibleTo(&again));
}

TEST_F(LayoutTest, AMaximisedWindowKeepsTheBoundsItReturnsTo)
{
    const QRect normal(100, 80, 640, 280);
    TMainWnd& w = Create();
    w.setGeometry(normal);
    w.showMaximized();
    // The window takes its maximised bounds only once the event loop has run.
    ASSERT_TRUE(PumpUntil([&] { return w.isMaximized() && w.geometry() != normal; }));
    Destroy();
    TIniFile layout(LayoutFile());
    // WindowState 2 marks the window as maximised, while the stored bounds stay the normal ones,
    // not the maximised ones.
    EXPECT_EQ(layout.ReadString("ExtraOptions", "WindowState", ""), "2");
    EXPECT_EQ(layout.ReadString("ExtraOptions", "Width", ""), "640");
    EXPECT_EQ(layout.ReadString("ExtraOptions", "Left", ""), "100");
    EXPECT_EQ(layout.ReadString("ExtraOptions", "Top", ""), "80");
    EXPECT_EQ(layout.ReadString("ExtraOptions", "Height", ""), "280");

    TMainWnd& again = Create("", false);
    EXPECT_TRUE(again.windowState().testFlag(Qt::WindowMaximized));
    again.show();
    // Leaving the maximised state returns the window to the bounds stored in the file.
    again.showNormal();
    EXPECT_EQ(again.geometry(), QRect(100, 80, 640, 280));
}

struct TLoadCase {
    const char* Name;
    std::string ExtraOptions;
    QRect Bounds;
    Qt::WindowStates State;
    int Column1;
    int Column3; // -1: the width the window gives the column without a stored one
};

TEST_F(LayoutTest, MissingOrDamagedValuesGiveTheDefaults)
{
    // The width column 3 gets when no width is stored, taken from a window made before any layout
    // file exists.
    const int ownColumn3 = ColumnWidth(Create(), 3);
    // Bad or missing sizes give 661x267 together, while a good place is kept; a bad place falls
    // back one coordinate at a time: in PlaceNotANumber only Left becomes 190 and Top keeps 60. An
    // empty or out-of-range WindowState gives no state. In ColumnsByTag, Column3=abc keeps the
    // default width and Column1=$40 is read as 64.
    const TLoadCase cases[] = {
        { "AllGood", "Left=50\nTop=60\nWidth=500\nHeight=250\nWindowState=0\nColumn1=150\nColumn3=90\n",
            QRect(50, 60, 500, 250), Qt::WindowNoState, 150, 90 },
        { "NoSizes", "Left=50\nTop=60\nWidth=0\n", QRect(50, 60, 661, 267), Qt::WindowNoState, 200, -1 },
        { "NegativeAndTextSizes", "Left=50\nTop=60\nWidth=-4\nHeight=tall\n", QRect(50, 60, 661, 267),
            Qt::WindowNoState, 200, -1 },
        { "NoPlace", "Width=500\nHeight=250\n", QRect(190, 110, 500, 250), Qt::WindowNoState, 200, -1 },
        { "PlaceNotANumber", "Left=x\nTop=60\nWidth=500\nHeight=250\n", QRect(190, 60, 500, 250), Qt::WindowNoState,
            200, -1 },
        { "EmptyState", "Left=50\nTop=60\nWidth=500\nHeight=250\nWindowState=\n", QRect(50, 60, 500, 250),
            Qt::WindowNoState, 200, -1 },
        { "StateOutOfRange", "Left=50\nTop=60\nWidth=500\nHeight=250\nWindowState=7\n", QRect(50, 60, 500, 250),
            Qt::WindowNoState, 200, -1 },
        { "Maximised", "Left=50\nTop=60\nWidth=500\nHeight=250\nWindowState=2\n", QRect(50, 60, 500, 250),
            Qt::WindowMaximized, 200, -1 },
        { "ColumnsByTag", "Column3=abc\nColumn9=50\nColumn1=$40\n", QRect(190, 110, 661, 267), Qt::WindowNoState, 64,
            -1 },
        // A monitor that went: the window keeps its designed place rather than open where nobody sees it.
        { "NowhereOnScreen", "Left=-30000\nTop=-30000\nWidth=500\nHeight=250\n", QRect(190, 110, 500, 250),
            Qt::WindowNoState, 200, -1 },
    };
    for (const TLoadCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case rewrites the file and then makes a fresh window from it.
        WriteLayout(c.ExtraOptions);
        TMainWnd& w = Create();
        // A maximised window holds its stored bounds as normalGeometry, so that is what gets
        // compared.
        EXPECT_EQ(w.isMaximized() ? w.normalGeometry() : w.geometry(), c.Bounds);
        EXPECT_EQ(w.windowState(), c.State);
        EXPECT_EQ(ColumnWidth(w, 1), c.Column1);
        EXPECT_EQ(ColumnWidth(w, 3), c.Column3 < 0 ? ownColumn3 : c.Column3);
    }
}

TEST_F(LayoutTest, AnUnreadableLayoutLeavesTheDesignedOne)
{
    std::string garbage;
    // 4096 bytes made by a fixed formula, which do not form a readable layout.
    for (int i = 0; i < 4096; ++i)
        garbage.push_back(static_cast<char>((i * 131) % 256));
    for (const std::string& text :
        { garbage, std::string("[Layout]\nState=not base64 at all\n[ExtraOptions]\nSkin=NoSuchSkin\n") }) {
        Destroy();
        WriteWholeFile(LayoutFile(), text);
        TMainWnd& w = Create();
        // With either file the window keeps skin Xito and shows both bars and the log panel.
        EXPECT_EQ(w.SkinManager.CurrentSkin(), "Xito");
        EXPECT_TRUE(w.ToolbarMainMenu->isVisibleTo(&w));
        EXPECT_TRUE(w.ToolbarToolBar->isVisibleTo(&w));
        EXPECT_TRUE(w.SpTBXDockablePanelLog->isVisibleTo(&w));
    }

    // A folder where the file should be: the window starts, and its exit writes nothing.
    Destroy();
    std::filesystem::remove(LayoutFile());
    std::filesystem::create_directory(LayoutFile());
    Create();
    Destroy();
    // The path is still a directory after exit, so the exit left it in place instead of writing
    // the layout over it.
    EXPECT_TRUE(std::filesystem::is_directory(LayoutFile()));
}

TEST_F(LayoutTest, AReadOnlyLayoutIsLeftAsItStandsAndTheUserIsTold)
{
    Create();
    Destroy();
    const std::string stored = ReadWholeFile(LayoutFile());
    ASSERT_NE(stored.find("[ExtraOptions]"), std::string::npos);
    // Mode 0444 makes the file read-only for everyone; the ASSERT stops the test if chmod fails.
    ASSERT_EQ(::chmod(LayoutFile().c_str(), 0444), 0);
    const std::string notice = LayoutFile() + " 파일이 읽기 전용이라 창의 배치를 저장하지 않습니다.";

    // A run that changes nothing, then one that moves the window.
    for (const bool moved : { false, true }) {
        SCOPED_TRACE(moved);
        TMainWnd& w = Create();
        // In both runs the notice must appear as a whole line of the log right after start.
        EXPECT_TRUE(w.MemoLog->toPlainText().split(QLatin1Char('\n')).contains(QString::fromStdString(notice)))
            << "told at start";
        if (moved)
            w.setGeometry(130, 95, 610, 290);
        // Capture starts just before Destroy, so only what the exit writes to standard error is
        // read.
        testing::internal::CaptureStderr();
        Destroy();
        // The log goes with the window: a layout left unsaved is told on standard error.
        EXPECT_EQ(testing::internal::GetCapturedStderr().find(notice) != std::string::npos, moved);
        // The content and the 0444 mode must stay the same whether or not the window moved.
        EXPECT_EQ(ReadWholeFile(LayoutFile()), stored);
        struct stat st { };
        ASSERT_EQ(::stat(LayoutFile().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0444u);
    }
}

// ---- Image strips

QImage Strip(int width, int height)
{
    // Each pixel's red value is 20 times the index of the square it lies in (x / height), so with
    // height 16 the third square, index 2, has red 40.
    QImage image(width, height, QImage::Format_RGB32);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            image.setPixel(x, y, qRgb((x / height) * 20, 100, 50));
    // The top-left pixel gets its own colour: the loaded first image must have alpha 0 exactly
    // there and 255 beside it.
    image.setPixel(0, 0, qRgb(255, 0, 255));
    return image;
}

struct TStripCase {
    const char* Name;
    QImage Image; // null: the file holds no image
    int Count; // -1: the built-in images stay
};

TEST_F(LayoutTest, ImageStripsReplaceTheBuiltInImages)
{
    // The square size is the strip height: 170 / 16 gives 10 squares and the 10 pixels left over
    // are dropped, 72 / 24 gives 3, and a 10x16 strip holds no full square, so the built-in images
    // stay.
    const TStripCase cases[] = {
        { "TenSquares", Strip(160, 16), 10 },
        { "ARemainderIsIgnored", Strip(170, 16), 10 },
        { "LargerSquares", Strip(72, 24), 3 },
        { "NarrowerThanHigh", Strip(10, 16), -1 },
        { "NoImage", QImage(), -1 },
    };
    for (const TStripCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Both files get the same content, so both image lists are expected to hold the same
        // count.
        for (const char* file : { "mtoolimg.bmp", "listimg.bmp" }) {
            if (c.Image.isNull())
                WriteWholeFile(Dir() + file, "not a bitmap");
            else
                ASSERT_TRUE(c.Image.save(QString::fromStdString(Dir() + file), "BMP"));
        }
        TMainWnd& w = Create();
        // The built-in lists hold 10 images for the tool bar and 7 for the list.
        EXPECT_EQ(w.ImageListForToolBar.Count(), c.Count < 0 ? 10 : c.Count);
        EXPECT_EQ(w.ImageListForList.Count(), c.Count < 0 ? 7 : c.Count);
        if (c.Count < 0)
            continue;
        const int h = c.Image.height();
        // Each loaded image is a square whose side is the strip height.
        EXPECT_EQ(w.ImageListForToolBar.Width, h);
        const QImage first = w.ImageListForToolBar.Pixmap(0).toImage();
        ASSERT_EQ(first.size(), QSize(h, h));
        EXPECT_EQ(qAlpha(first.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(first.pixel(1, 0)), 255);
        // Pixmap(2) is the third square, whose red value is 2 * 20 = 40.
        EXPECT_EQ(qRed(w.ImageListForToolBar.Pixmap(2).toImage().pixel(1, 1)), 40);
        // The commands show the new images.
        EXPECT_EQ(w.ActionRestart->icon().pixmap(h, h).toImage().pixel(1, 1),
            w.ImageListForToolBar.Pixmap(1).toImage().pixel(1, 1));
    }
}

} // namespace
