/*
 * Tests of the list view fed a list of video items. Cell text comes from OnData by row, selection
 * changes are reported through OnSelectItem, the hot row's look comes from OnCustomDrawItem and
 * dropped files go to OnDropFiles. The fixture shows a 400 by 200 view with two columns and
 * records every selection report in order, so each test only sets a list and reads the model or
 * the reports.
 */
#include "app/HogeListView.h"
#include "queue/UQueue.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

using TVideoList = THogeListView::TVideoList;

// Items carry their index in ID and FileName: count 2 gives id0/file0 and id1/file1, and count 0
// gives an empty list.
TVideoList MakeItems(int count)
{
    TVideoList items;
    for (int i = 0; i < count; ++i) {
        auto item = std::make_unique<TVideoData>();
        item->ID = "id" + std::to_string(i);
        item->FileName = "file" + std::to_string(i);
        items.push_back(std::move(item));
    }
    return items;
}

class HogeListViewTest : public ::testing::Test {
protected:
    HogeListViewTest()
    {
        // Column B is right-aligned, which the model reports as AlignRight together with
        // AlignVCenter.
        m_view.SetColumns({ { "A", 1, 100, Qt::AlignLeft }, { "B", 7, 80, Qt::AlignRight } });
        // A negative Index gets an empty caption; every row gets the one sub-item "sub", which is
        // read back as column 1.
        m_view.OnData = [](TListItem& item) {
            item.Caption = item.Index >= 0 ? "row" + std::to_string(item.Index) : "";
            item.SubItems.push_back("sub");
        };
        // Reports are appended in order, so the tests read the latest one with back().
        m_view.OnSelectItem = [this](int index, bool selected) { m_selections.emplace_back(index, selected); };
        m_view.resize(400, 200);
        m_view.show();
        // Lets the shown view lay itself out before any test measures rows.
        QApplication::processEvents();
    }

    [[nodiscard]] QString Cell(int row, int column) const
    {
        return m_view.model()->index(row, column).data().toString();
    }

    THogeListView m_view;
    std::vector<std::pair<int, bool>> m_selections;
};

TEST_F(HogeListViewTest, EmptyOrMissingListTurnsTheRowsOff)
{
    const TVideoList items = MakeItems(3);
    // A non-empty list turns owner data on with one row per item; an empty list or null turns it
    // off and leaves no rows.
    m_view.SetDataList(items);
    EXPECT_TRUE(m_view.OwnerData());
    EXPECT_EQ(m_view.model()->rowCount(), 3);

    m_view.SetDataList(TVideoList {});
    EXPECT_FALSE(m_view.OwnerData());
    EXPECT_EQ(m_view.model()->rowCount(), 0);
    EXPECT_TRUE(m_view.DataList().empty());

    m_view.SetDataList(items);
    m_view.SetDataList(nullptr);
    EXPECT_EQ(m_view.model()->rowCount(), 0);
}

TEST_F(HogeListViewTest, ShowsACopyOfTheListInItsOrder)
{
    TVideoList items = MakeItems(3);
    m_view.SetDataList(items);
    std::swap(items[0], items[2]);
    EXPECT_EQ(m_view.DataList()[0]->ID, "id0") << "the view keeps its own copy until the next SetDataList";
    // Setting the swapped list shows id2 first, while the cell text still comes from OnData by row
    // number.
    m_view.SetDataList(items);
    EXPECT_EQ(m_view.DataList()[0]->ID, "id2");
    EXPECT_EQ(Cell(1, 0), QStringLiteral("row1"));
    EXPECT_EQ(Cell(1, 1), QStringLiteral("sub"));
    EXPECT_EQ(m_view.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("B"));
    EXPECT_EQ(m_view.model()->index(0, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
        Qt::AlignRight | Qt::AlignVCenter);
}

TEST_F(HogeListViewTest, SelectItemCenteredSelectsAndScrollsToTheRow)
{
    const TVideoList one = MakeItems(1);
    m_view.SetDataList(one);
    m_view.SelectItemCentered(0);
    EXPECT_EQ(m_view.Selected(), 0);
    EXPECT_EQ(m_view.currentIndex().row(), 0);

    const TVideoList many = MakeItems(500);
    m_view.SetDataList(many);
    // Row 250 of 500 lies far below a 200-pixel view, so centring must scroll; the check allows
    // one row height of slack around the middle of the viewport.
    m_view.SelectItemCentered(250);
    EXPECT_EQ(m_view.Selected(), 250);
    const QRect row = m_view.visualRect(m_view.model()->index(250, 0));
    const int middle = m_view.viewport()->height() / 2;
    EXPECT_LE(std::abs(row.center().y() - middle), row.height()) << "the row is centred";

    // 500 is one past the last index, 499.
    m_view.SelectItemCentered(500);
    EXPECT_EQ(m_view.Selected(), 250) << "a row past the end changes nothing";
}

TEST_F(HogeListViewTest, NewDataListReportsTheLostSelection)
{
    const TVideoList items = MakeItems(3);
    m_view.SetDataList(items);
    m_view.SelectItemCentered(1);
    ASSERT_EQ(m_selections.back(), std::make_pair(1, true));
    // Setting a list, even the same one again, clears the selection and reports it as (-1, false).
    m_view.SetDataList(items);
    EXPECT_EQ(m_view.Selected(), -1);
    EXPECT_EQ(m_selections.back(), std::make_pair(-1, false));

    m_selections.clear();
    // With no selection left, a further SetDataList must send no report at all.
    m_view.SetDataList(items);
    EXPECT_TRUE(m_selections.empty()) << "nothing to report without a selection";
}

TEST_F(HogeListViewTest, HotRowIsDrawnByTheOwner)
{
    const TVideoList items = MakeItems(2);
    m_view.SetDataList(items);
    // The draw callback is bound after the list is set, so SetHotIndex alone must bring the
    // callback's style into the model's font and foreground roles.
    m_view.OnCustomDrawItem = [](const TListItem&, bool hot, TListItemStyle& style) {
        style.Underline = hot;
        if (hot)
            style.FontColor = Qt::blue;
    };
    m_view.SetHotIndex(1);
    EXPECT_TRUE(m_view.model()->index(1, 0).data(Qt::FontRole).value<QFont>().underline());
    EXPECT_EQ(m_view.model()->index(1, 1).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::blue));
    // A row that is not hot gets no font from the owner, so its FontRole stays invalid.
    EXPECT_FALSE(m_view.model()->index(0, 0).data(Qt::FontRole).isValid());
    // A new list resets the hot row to -1.
    m_view.SetDataList(items);
    EXPECT_EQ(m_view.HotIndex(), -1);
}

// Sends a drag over the list and lets it go; true when the list took the drop.
bool DropOn(THogeListView& view, const QMimeData& mime)
{
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &enter);
    // A refused enter means the drop is never sent, as in a real drag.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &drop);
    return drop.isAccepted();
}

TEST_F(HogeListViewTest, DroppedFilesAreTakenAndIgnoredUnlessBound)
{
    QMimeData files;
    files.setUrls({ QUrl::fromLocalFile(QStringLiteral("/tmp/a.flv")) });
    // The file drop is accepted even while no OnDropFiles is bound.
    EXPECT_TRUE(DropOn(m_view, files));

    std::vector<std::string> received;
    m_view.OnDropFiles = [&](THogeListView*, const std::vector<std::string>& list) { received = list; };
    EXPECT_TRUE(DropOn(m_view, files));
    EXPECT_EQ(received, std::vector<std::string> { "/tmp/a.flv" });

    QMimeData text;
    text.setText(QStringLiteral("http://www.nicovideo.jp/watch/sm9"));
    EXPECT_FALSE(DropOn(m_view, text)) << "a text drop is left to the window";
}

} // namespace
