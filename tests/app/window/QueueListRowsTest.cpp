/*
 * Checks how the main window's queue list shows download items: the static text helpers for sizes
 * and status images first, then rows, headers, column widths, colours and repaints in a shown
 * window. The fixture creates a fresh config in a temporary folder, clears any program end left by
 * an earlier window, then builds and shows a TMainWnd. AddItem puts an item into the global
 * QueueList and hands the whole item list to the view with SetDataList, so the model's rows follow
 * the queue only after that call. The destructor drops the window before the config it was built
 * with.
 */
#include "app/widgets/HogeListView.h"
#include "app/window/Globals.h"
#include "app/window/MainWnd.h"
#include "platform/kernel/EndSignalsTestSeam.h"
#include "queue/UConfig.h"
#include "queue/UQueue.h"
#include "tests/common/TempDir.h"
#include "tests/qtmain/EventPump.h"
#include "tests/qtmain/PaintLog.h"

#include <QApplication>
#include <QBrush>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QPalette>
#include <QStyle>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct TSizeCase {
    int64_t Bytes;
    const char* Text;
};

TEST(QueueListTextTest, SizesAsMegabytesWithOneDecimal)
{
    // Sizes are shown in units of 1048576 bytes with one rounded decimal and thousands separators:
    // 1572864 gives 1.5, and 104857 (about 0.09999) gives "0.1 MB". Zero and negative sizes give a
    // bare "0" with no unit.
    const TSizeCase cases[] = {
        { -5, "0" },
        { 0, "0" },
        { 1, "0.0 MB" },
        { 500, "0.0 MB" },
        { 104857, "0.1 MB" },
        { 1048576, "1.0 MB" },
        { 1572864, "1.5 MB" },
        { 1073741824, "1,024.0 MB" },
        { 5497558138880, "5,242,880.0 MB" },
    };
    for (const TSizeCase& c : cases)
        EXPECT_EQ(TMainWnd::SizeText(c.Bytes), c.Text) << c.Bytes;
}

TEST(QueueListTextTest, StatusImageForEveryStatusInTheFileColumnOnly)
{
    // Each status is paired with its image index; the bare numbers 6, 9, 11 and -2 are expected to
    // give index 3, the same as StatusAnalysing.
    const std::pair<int32_t, int> cases[] = {
        { StatusAnalysing, 3 },
        { StatusWaiting, 6 },
        { StatusDownloading, 0 },
        { StatusComplete, 1 },
        { StatusFailed, 2 },
        { StatusStopped, 5 },
        { StatusStopRequested, 4 },
        { 6, 3 },
        { 9, 3 },
        { StatusReady, 6 },
        { 11, 3 },
        { -2, 3 },
    };
    for (const auto& [status, image] : cases) {
        TVideoData v;
        v.Status = status;
        // Tag 1 is the file column, the only one that gets an image; tags 2 to 8 give -1.
        EXPECT_EQ(TMainWnd::GetStatusImageIndex(v, 1), image) << status;
        for (int tag = 2; tag <= 8; ++tag)
            EXPECT_EQ(TMainWnd::GetStatusImageIndex(v, tag), -1) << status << " tag " << tag;
    }
}

class QueueListRowsTest : public ::testing::Test {
protected:
    QueueListRowsTest()
    {
        // The global AppConfig is set before the window is made, and is deleted only after the
        // window in the destructor.
        AppConfig = new TConfig(m_dir.File("vumble"));
        // The window before may have ended the program: this one starts before any end.
        platform::test_seam::ForgetProgramEnd();
        m_window = std::make_unique<TMainWnd>();
        m_window->show();
        // Lets the show take effect before a test reads sizes or paints.
        QApplication::processEvents();
    }
    ~QueueListRowsTest() override
    {
        m_window.reset();
        delete AppConfig;
        AppConfig = nullptr;
    }

    TVideoData& AddItem(int32_t status)
    {
        auto item = std::make_unique<TVideoData>();
        // IDs follow the queue's size at the time of the add, so the rows read sm0, sm1, sm2 and
        // so on.
        item->ID = "sm" + std::to_string(QueueList->Items.size());
        item->FileName = "동영상 " + item->ID + ".mp4";
        item->PageURL = "http://www.nicovideo.jp/watch/" + item->ID;
        // 1048576 bytes shows as "1.0 MB" and 500 received bytes as "0.0 MB", the second and third
        // texts the row test expects.
        item->FileSize = 1048576;
        item->Received = 500;
        item->PercentText = "47 %";
        item->ElapsedText = "0:00:05";
        item->RemainText = "0:00:06";
        item->Status = status;
        TVideoData* added = QueueList->Add(std::move(item));
        // The view is given the list again after each add, so its row count matches the queue.
        m_window->ListView->SetDataList(QueueList->Items);
        // Returns the item the queue now holds, so a test can change its fields after adding it.
        return *added;
    }

    [[nodiscard]] QVariant Data(int row, int column, int role = Qt::DisplayRole) const
    {
        // Row and column are view positions; which field a column shows depends on its tag.
        return m_window->ListView->model()->index(row, column).data(role);
    }

    TTempDir m_dir;
    std::unique_ptr<TMainWnd> m_window;
};

TEST_F(QueueListRowsTest, RowShowsEveryColumnByItsTag)
{
    AddItem(StatusDownloading);
    const QStringList expected = { QStringLiteral("동영상 sm0.mp4"), QStringLiteral("1.0 MB"), QStringLiteral("0.0 MB"),
        QStringLiteral("47 %"), QStringLiteral("0:00:05"), QStringLiteral("0:00:06"),
        QStringLiteral("http://www.nicovideo.jp/watch/sm0") };
    // In the default order, columns 0 to 6 hold tags 1 to 7.
    for (int column = 0; column < 7; ++column)
        EXPECT_EQ(Data(0, column).toString(), expected[column]) << column;
    const QStringList captions = { QStringLiteral("파일"), QStringLiteral("크기"), QStringLiteral("내려받기 크기"),
        QStringLiteral("%"), QStringLiteral("경과"), QStringLiteral("나머지"), QStringLiteral("URL") };
    for (int column = 0; column < 7; ++column)
        EXPECT_EQ(m_window->ListView->model()->headerData(column, Qt::Horizontal).toString(), captions[column]);

    // Columns in another order still show the field of their tag.
    m_window->ListView->SetColumns({ { "URL", 7, 100, Qt::AlignLeft }, { "파일", 1, 200, Qt::AlignLeft } });
    EXPECT_EQ(Data(0, 0).toString(), expected[6]);
    EXPECT_EQ(Data(0, 1).toString(), expected[0]);
    // The image goes with tag 1, so position 0 holding tag 7 has no decoration.
    EXPECT_FALSE(Data(0, 0, Qt::DecorationRole).isValid()) << "the image goes with the file column";
}

// The widths the columns take without a layout file, against the texts they show in the program's font.
TEST_F(QueueListRowsTest, EachColumnHoldsItsCaptionAndItsWidestUsualValue)
{
    THogeListView& list = *m_window->ListView;
    // The list draws with the Korean font the program asks for, not a stand-in.
    EXPECT_TRUE(QFontInfo(list.font()).family().startsWith(QStringLiteral("Nanum")))
        << QFontInfo(list.font()).family().toStdString();
    TVideoData& item = AddItem(StatusDownloading);
    // 1 << 30 is 1073741824 bytes, which the first test shows as "1,024.0 MB".
    item.FileSize = int64_t(1) << 30;
    item.Received = int64_t(1) << 30;
    item.PercentText = TMainWnd::PercentTextOf(1, 1);
    item.ElapsedText = "10:00:00";
    item.RemainText = "10:00:00";
    QApplication::processEvents();
    const QFontMetrics header(list.horizontalHeader()->font());
    const int margin = list.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, list.horizontalHeader());
    // Only columns 1 to 5 are checked; the file column 0 and the URL column 6 are left out.
    for (int column = 1; column < 6; ++column) {
        SCOPED_TRACE(column);
        const QString caption = list.model()->headerData(column, Qt::Horizontal).toString();
        const int width = list.columnWidth(column);
        // The caption needs its text advance plus the header margin on both sides.
        EXPECT_GE(width, header.horizontalAdvance(caption) + 2 * margin) << caption.toStdString();
        EXPECT_GE(width, list.horizontalHeader()->sectionSizeHint(column)) << caption.toStdString();
        // What the item delegate asks for the row's text, "1,024.0 MB", "100 %", "10:00:00".
        EXPECT_GE(width, static_cast<const QAbstractItemView&>(list).sizeHintForColumn(column))
            << Data(0, column).toString().toStdString();
    }
}

TEST_F(QueueListRowsTest, TheLastColumnFillsTheListsWidthAndKeepsItsOwnWhereItIsNarrow)
{
    THogeListView& list = *m_window->ListView;
    AddItem(StatusReady);
    // ColumnWidth is the last column's own width, the one the layout file stores; columnWidth is
    // what is shown at the moment.
    const int own = list.ColumnWidth(6);
    // The widths shrink from wide to narrow and then grow back to 900, so the stretch must also
    // return after a narrow size.
    for (const int width : { 1200, 900, 661, 420, 900 }) {
        SCOPED_TRACE(width);
        m_window->resize(width, 300);
        // Waits until the resize has reached both the window and the list.
        ASSERT_TRUE(PumpUntil([&] { return list.width() == width && m_window->width() == width; }));
        QApplication::processEvents();
        const QHeaderView& header = *list.horizontalHeader();
        // If the other columns plus the last column's own width fit in the viewport, the last
        // column must stretch to fill it exactly; otherwise it keeps its own width and the header
        // runs past the viewport.
        if (header.length() - list.columnWidth(6) + own <= list.viewport()->width()) {
            EXPECT_EQ(header.length(), list.viewport()->width()) << "no empty space right of the last column";
            EXPECT_GE(list.columnWidth(6), own);
        } else {
            EXPECT_EQ(list.columnWidth(6), own) << "too narrow: the last column keeps its own width";
        }
        EXPECT_EQ(list.ColumnWidth(6), own) << "what the layout file gets";
    }
}

TEST_F(QueueListRowsTest, AWidthOfTheColumnsOwnStaysWhenTheFontChanges)
{
    THogeListView& list = *m_window->ListView;
    // As the user's drag or the layout file sets it.
    list.setColumnWidth(2, 50);
    list.setColumnWidth(6, 120);
    const int percent = list.columnWidth(3);
    QFont font = list.font();
    // A larger pixel size makes the texts wider, so a column that follows its text must grow.
    font.setPixelSize(20);
    list.setFont(font);
    QApplication::processEvents();
    EXPECT_EQ(list.columnWidth(2), 50);
    EXPECT_EQ(list.ColumnWidth(6), 120);
    EXPECT_GT(list.columnWidth(3), percent) << "a column without a width of its own follows its text";
    EXPECT_GE(list.columnWidth(3), list.horizontalHeader()->sectionSizeHint(3));
}

TEST_F(QueueListRowsTest, StatusImageOfEveryStatusInTheFirstColumn)
{
    const std::pair<int32_t, int> cases[] = {
        { StatusAnalysing, 3 },
        { StatusWaiting, 6 },
        { StatusDownloading, 0 },
        { StatusComplete, 1 },
        { StatusFailed, 2 },
        { StatusStopped, 5 },
        { StatusStopRequested, 4 },
        { StatusReady, 6 },
    };
    // Rows are added in the order of the cases, so row i shows cases[i].
    for (const auto& [status, image] : cases)
        AddItem(status);
    for (int row = 0; row < static_cast<int>(std::size(cases)); ++row) {
        const QIcon icon = Data(row, 0, Qt::DecorationRole).value<QIcon>();
        ASSERT_FALSE(icon.isNull()) << row;
        // The list's pixmap is converted to the icon image's format so the comparison is by pixels
        // and not by image format.
        EXPECT_EQ(icon.pixmap(16, 16).toImage(),
            m_window->ImageListForList.Pixmap(cases[row].second)
                .toImage()
                .convertToFormat(icon.pixmap(16, 16).toImage().format()))
            << "status " << cases[row].first;
        EXPECT_FALSE(Data(row, 1, Qt::DecorationRole).isValid());
    }
    m_window->RepaintList();
}

TEST_F(QueueListRowsTest, RowColoursFromTheSettingsAndTheHotRow)
{
    for (int i = 0; i < 3; ++i)
        AddItem(StatusReady);
    AppConfig->ListViewUseExtraBackColor = true;
    // The colour value keeps red in its low byte, as the expected QColor(255, 0, 0) shows.
    AppConfig->ListViewOddBackColor = 0x000000FF; // red
    AppConfig->ListViewEvenBackColor = 0x00FF0000; // blue
    auto background = [&](int row) { return Data(row, 3, Qt::BackgroundRole).value<QBrush>().color(); };
    // Rows count from one, so row 0 is odd and rows alternate from there.
    EXPECT_EQ(background(0), QColor(255, 0, 0)) << "the first row takes the odd-row colour";
    EXPECT_EQ(background(1), QColor(0, 0, 255));
    EXPECT_EQ(background(2), QColor(255, 0, 0));

    AppConfig->ListViewUseExtraBackColor = false;
    // With the extra colours off the model gives no background at all.
    EXPECT_FALSE(Data(0, 0, Qt::BackgroundRole).isValid()) << "the view's own colour";

    // Only the hot row gets the underlined font and the link colour; other rows give no font role.
    m_window->ListView->SetHotIndex(1);
    EXPECT_TRUE(Data(1, 0, Qt::FontRole).value<QFont>().underline());
    EXPECT_EQ(
        Data(1, 6, Qt::ForegroundRole).value<QBrush>().color(), m_window->ListView->palette().color(QPalette::Link));
    EXPECT_FALSE(Data(0, 0, Qt::FontRole).isValid());
}

TEST_F(QueueListRowsTest, EmptyQueueShowsNothing)
{
    AddItem(StatusReady);
    // Deleting the only item leaves the queue empty before the view is given the list again.
    QueueList->DeleteByID("sm0");
    m_window->ListView->SetDataList(QueueList->Items);
    EXPECT_FALSE(m_window->ListView->OwnerData());
    EXPECT_EQ(m_window->ListView->model()->rowCount(), 0);
    m_window->RepaintList();
}

TEST_F(QueueListRowsTest, RowsFollowTheQueueAndRepaintsAreMerged)
{
    for (int i = 0; i < 5; ++i)
        AddItem(StatusReady);
    auto files = [&] {
        QStringList shown;
        for (int row = 0; row < m_window->ListView->model()->rowCount(); ++row)
            shown << Data(row, 0).toString();
        return shown.join(QLatin1Char(' '));
    };
    EXPECT_EQ(files(), QStringLiteral("동영상 sm0.mp4 동영상 sm1.mp4 동영상 sm2.mp4 동영상 sm3.mp4 동영상 sm4.mp4"));
    // Moving sm3 up swaps it with sm2, giving sm0 sm1 sm3 sm2 sm4; deleting sm0 leaves sm1 sm3 sm2
    // sm4.
    QueueList->MoveUp("sm3");
    QueueList->DeleteByID("sm0");
    m_window->ListView->SetDataList(QueueList->Items);
    EXPECT_EQ(files(), QStringLiteral("동영상 sm1.mp4 동영상 sm3.mp4 동영상 sm2.mp4 동영상 sm4.mp4"));
    // Moving sm1 down swaps it with sm3, giving sm3 sm1 sm2 sm4.
    QueueList->MoveDown("sm1");
    m_window->ListView->SetDataList(QueueList->Items);
    EXPECT_EQ(files(), QStringLiteral("동영상 sm3.mp4 동영상 sm1.mp4 동영상 sm2.mp4 동영상 sm4.mp4"));
    // Paints still pending from the changes above run here, so none of them reach the log.
    QApplication::processEvents();

    // A loop of changes paints once, when the event loop runs.
    TPaintLog paints(m_window->ListView->viewport());
    // RepaintList for each of the four items only asks for a paint; nothing is painted until the
    // event loop runs.
    for (const auto& item : QueueList->Items) {
        item->Status = StatusDownloading;
        m_window->RepaintList();
    }
    EXPECT_TRUE(paints.Rects.empty());
    QApplication::processEvents();
    EXPECT_EQ(paints.Rects.size(), 1u);

    // One item's change paints its own row.
    paints.Rects.clear();
    // After the moves sm2 sits at row 2, whose rectangle the single paint must match.
    TVideoData* sm2 = QueueList->FindByID("sm2");
    sm2->PercentText = "50 %";
    m_window->RepaintItem(sm2);
    QApplication::processEvents();
    ASSERT_EQ(paints.Rects.size(), 1u);
    const QRect row = m_window->ListView->visualRect(m_window->ListView->model()->index(2, 0));
    // The painted rectangle must start at the row's top and be as tall as the row.
    EXPECT_EQ(paints.Rects[0].top(), row.top());
    EXPECT_EQ(paints.Rects[0].height(), row.height());
    EXPECT_EQ(Data(2, 3).toString(), QStringLiteral("50 %"));
}

} // namespace
