/*
 * Tests the list view that shows a caller's list of video items as rows. SetDataList takes a copy
 * of the item pointers, and each cell's text comes back through the OnData callback. The tests
 * check that a new list turns rows and owner data on or off, keeps the caller's order, drops the
 * selection and the hot row, and shows changes as row inserts instead of a model reset. They also
 * check that repaints wait for the event loop and cover only what changed, and that file drops
 * reach OnDropFiles. The last test starts its own X server and reruns itself there to make a real
 * pointer drag.
 */
#include "app/widgets/HogeListView.h"
#include "queue/UQueue.h"
#include "tests/common/FakePointer.h"
#include "tests/common/TempDir.h"
#include "tests/common/XServer.h"
#include "tests/qtmain/EventPump.h"
#include "tests/qtmain/PaintLog.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace {

using TVideoList = THogeListView::TVideoList;

// Builds count items whose ID and FileName carry their index, e.g. MakeItems(2) gives id0/file0
// and id1/file1; the vector owns them, and the view's DataList is compared with their raw
// pointers.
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

// Every fixture test starts from a shown 400x200 view with column A left-aligned and column B
// right-aligned. OnData captions row N as rowN and adds one sub item, "sub". processEvents lets
// the show take effect before any geometry is read.
class HogeListViewTest : public ::testing::Test {
protected:
    HogeListViewTest()
    {
        m_view.SetColumns({ { "A", 1, 100, Qt::AlignLeft }, { "B", 7, 80, Qt::AlignRight } });
        m_view.OnData = [](TListItem& item) {
            // A negative Index gets an empty caption rather than "row-1".
            item.Caption = item.Index >= 0 ? "row" + std::to_string(item.Index) : "";
            item.SubItems.push_back("sub");
        };
        // Each OnSelectItem call is recorded in order, so tests read the latest report with
        // back().
        m_view.OnSelectItem = [this](int index, bool selected) { m_selections.emplace_back(index, selected); };
        m_view.resize(400, 200);
        m_view.show();
        QApplication::processEvents();
    }

    // Reads the display text the model gives for a cell, which is filled in through OnData.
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
    m_view.SetDataList(items);
    // A non-empty list turns owner data on, with one row per item.
    EXPECT_TRUE(m_view.OwnerData());
    EXPECT_EQ(m_view.model()->rowCount(), 3);

    m_view.SetDataList(TVideoList {});
    EXPECT_FALSE(m_view.OwnerData());
    EXPECT_EQ(m_view.model()->rowCount(), 0);
    EXPECT_TRUE(m_view.DataList().empty());

    m_view.SetDataList(items);
    // A null list is taken like an empty one: no rows are left.
    m_view.SetDataList(nullptr);
    EXPECT_EQ(m_view.model()->rowCount(), 0);
}

TEST_F(HogeListViewTest, ShowsACopyOfTheListInItsOrder)
{
    TVideoList items = MakeItems(3);
    m_view.SetDataList(items);
    // Swapping the caller's unique_ptrs does not touch the view's copy; only the next SetDataList
    // picks up the new order.
    std::swap(items[0], items[2]);
    EXPECT_EQ(m_view.DataList()[0]->ID, "id0") << "the view keeps its own copy until the next SetDataList";
    m_view.SetDataList(items);
    EXPECT_EQ(m_view.DataList()[0]->ID, "id2");
    EXPECT_EQ(Cell(1, 0), QStringLiteral("row1"));
    EXPECT_EQ(Cell(1, 1), QStringLiteral("sub"));
    EXPECT_EQ(m_view.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("B"));
    // The cell's alignment is the column's horizontal alignment joined with vertical centring.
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
    // With 500 rows, row 250 must land in the middle of the viewport, within one row height to
    // allow for rounding.
    m_view.SelectItemCentered(250);
    EXPECT_EQ(m_view.Selected(), 250);
    const QRect row = m_view.visualRect(m_view.model()->index(250, 0));
    const int middle = m_view.viewport()->height() / 2;
    EXPECT_LE(std::abs(row.center().y() - middle), row.height()) << "the row is centred";

    // Rows run 0..499, so 500 is one past the end and the selection stays at 250.
    m_view.SelectItemCentered(500);
    EXPECT_EQ(m_view.Selected(), 250) << "a row past the end changes nothing";
}

TEST_F(HogeListViewTest, NewDataListReportsTheLostSelection)
{
    const TVideoList items = MakeItems(3);
    m_view.SetDataList(items);
    m_view.SelectItemCentered(1);
    ASSERT_EQ(m_selections.back(), std::make_pair(1, true));
    // Setting a list again, even the same one, clears the selection and reports it once as (-1,
    // false).
    m_view.SetDataList(items);
    EXPECT_EQ(m_view.Selected(), -1);
    EXPECT_EQ(m_selections.back(), std::make_pair(-1, false));

    m_selections.clear();
    m_view.SetDataList(items);
    EXPECT_TRUE(m_selections.empty()) << "nothing to report without a selection";
}

TEST_F(HogeListViewTest, HotRowIsDrawnByTheOwner)
{
    const TVideoList items = MakeItems(2);
    m_view.SetDataList(items);
    // The owner style is asked for each cell. Only the hot row gets an underline and blue text.
    m_view.OnCustomDrawItem = [](const TListItem&, bool hot, TListItemStyle& style) {
        style.Underline = hot;
        if (hot)
            style.FontColor = Qt::blue;
    };
    m_view.SetHotIndex(1);
    EXPECT_TRUE(m_view.model()->index(1, 0).data(Qt::FontRole).value<QFont>().underline());
    EXPECT_EQ(m_view.model()->index(1, 1).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::blue));
    // An invalid font role means row 0 keeps the view's default font.
    EXPECT_FALSE(m_view.model()->index(0, 0).data(Qt::FontRole).isValid());
    m_view.SetDataList(items);
    // A new list also resets the hot row to -1.
    EXPECT_EQ(m_view.HotIndex(), -1);
}

TEST_F(HogeListViewTest, ChangedListsShowTheirRowsWithoutAResetOfTheModel)
{
    // Captions are read back from the view's own DataList, so a stale row mapping shows up as a
    // wrong FileName.
    m_view.OnData = [this](TListItem& item) { item.Caption = m_view.DataList()[item.Index]->FileName; };
    int resets = 0;
    std::vector<std::pair<int, int>> inserts;
    QObject::connect(m_view.model(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    QObject::connect(m_view.model(), &QAbstractItemModel::rowsInserted,
        [&inserts](const QModelIndex&, int first, int last) { inserts.emplace_back(first, last); });
    TVideoList items;
    int made = 0;
    auto make = [&made] {
        auto item = std::make_unique<TVideoData>();
        item->FileName = "file" + std::to_string(made++);
        return item;
    };
    // The fixed seed makes any failure repeat at the same step, which SCOPED_TRACE names.
    std::mt19937 random(7);
    // below(n) draws from 0..n-1. It is never called with 0: insert passes size+1, and delete and
    // move run only on a non-empty list.
    auto below = [&random](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    for (int step = 0; step < 400; ++step) {
        // An empty list always appends, so delete and swap never see an empty vector.
        const int op = items.empty() ? 0 : std::uniform_int_distribution<int>(0, 6)(random);
        std::string what;
        const size_t before = items.size();
        inserts.clear();
        if (op <= 2) {
            items.push_back(make());
            what = "append";
        } else if (op == 3) {
            items.insert(items.begin() + static_cast<std::ptrdiff_t>(below(items.size() + 1)), make());
            what = "insert";
        } else if (op == 4) {
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(below(items.size())));
            what = "delete";
        } else if (op == 5 && items.size() > 1) {
            const size_t at = below(items.size() - 1);
            std::swap(items[at], items[at + 1]);
            what = "move";
        } else {
            std::shuffle(items.begin(), items.end(), random);
            // The list is emptied only when a shuffle happens on a step that is a multiple of 50,
            // e.g. step 100.
            if (step % 50 == 0)
                items.clear();
            what = "shuffle";
        }
        m_view.SetDataList(items);
        SCOPED_TRACE("step " + std::to_string(step) + ": " + what);
        ASSERT_EQ(m_view.model()->rowCount(), static_cast<int>(items.size()));
        ASSERT_EQ(m_view.OwnerData(), !items.empty());
        for (size_t row = 0; row < items.size(); ++row) {
            ASSERT_EQ(m_view.DataList()[row], items[row].get());
            ASSERT_EQ(Cell(static_cast<int>(row), 0).toStdString(), items[row]->FileName);
        }
        if (what == "append") {
            // The new row is put in at the end, alone.
            const int last = static_cast<int>(before);
            // For example, with 4 rows before, the append must be reported as exactly one insert
            // of row 4 to row 4.
            EXPECT_EQ(inserts, (std::vector<std::pair<int, int>> { { last, last } }));
        }
    }
    // Across all 400 steps the rows shrink, reorder and empty, yet modelReset never fires.
    EXPECT_EQ(resets, 0);
    QApplication::processEvents();
}

// The same checks run against TQueueList's own Add, DeleteByID, MoveUp, MoveDown and clearing,
// with one to three changes before each SetDataList.
TEST_F(HogeListViewTest, TheQueuesListShowsItsRowsThroughAnySeriesOfChanges)
{
    m_view.OnData = [this](TListItem& item) { item.Caption = m_view.DataList()[item.Index]->FileName; };
    std::vector<std::pair<int, int>> inserts;
    QObject::connect(m_view.model(), &QAbstractItemModel::rowsInserted,
        [&inserts](const QModelIndex&, int first, int last) { inserts.emplace_back(first, last); });
    TQueueList queue;
    std::mt19937 random(11);
    // Only 31 ids, id0 to id30, so adds repeat ids and deletes or moves often name an id that is
    // not in the queue.
    auto id = [&random] { return "id" + std::to_string(std::uniform_int_distribution<int>(0, 30)(random)); };
    int made = 0;
    for (int step = 0; step < 500; ++step) {
        const size_t before = queue.Items.size();
        inserts.clear();
        // One to three changes before the list is shown again.
        std::string what;
        bool onlyAdds = true;
        for (int change = std::uniform_int_distribution<int>(1, 3)(random); change > 0; --change) {
            const int op = std::uniform_int_distribution<int>(0, 9)(random);
            if (op <= 4) {
                auto item = std::make_unique<TVideoData>();
                item->ID = id();
                item->FileName = "file" + std::to_string(made++);
                queue.Add(std::move(item));
                what += " add";
                continue;
            }
            onlyAdds = false;
            if (op <= 6) {
                queue.DeleteByID(id());
                what += " delete";
            } else if (op <= 8) {
                // The conditional is used only for its call: op 7 moves up and op 8 moves down.
                op == 7 ? queue.MoveUp(id()) : queue.MoveDown(id());
                what += " move";
            } else if (step % 5 == 0) {
                queue.Items.clear();
                what += " clear";
            } else {
                // Another, empty list is shown in between. This also clears onlyAdds, so no insert
                // range is checked on this step.
                m_view.SetDataList(TVideoList {});
                what += " another list";
            }
        }
        m_view.SetDataList(queue.Items);
        SCOPED_TRACE("step " + std::to_string(step) + ":" + what);
        ASSERT_EQ(m_view.model()->rowCount(), static_cast<int>(queue.Items.size()));
        for (size_t row = 0; row < queue.Items.size(); ++row) {
            ASSERT_EQ(m_view.DataList()[row], queue.Items[row].get());
            ASSERT_EQ(Cell(static_cast<int>(row), 0).toStdString(), queue.Items[row]->FileName);
        }
        if (onlyAdds) {
            // When the step only added items, one insert must run from the old size to the new
            // last row, e.g. from 5 to 6 after two adds to five rows.
            EXPECT_EQ(inserts,
                (std::vector<std::pair<int, int>> {
                    { static_cast<int>(before), static_cast<int>(queue.Items.size()) - 1 } }));
        }
    }
}

TEST_F(HogeListViewTest, RepaintsWaitForTheEventLoopAndCoverOnlyWhatChanged)
{
    const TVideoList items = MakeItems(30);
    m_view.SetDataList(items);
    // The scroll bar that comes narrows the viewport, and the last column with it, once.
    PumpFor(50);
    // Records the viewport's paint rectangles from here on.
    TPaintLog paints(m_view.viewport());
    for (int i = 0; i < 100; ++i)
        m_view.RepaintLater();
    EXPECT_TRUE(paints.Rects.empty()) << "nothing is painted before the event loop runs";
    QApplication::processEvents();
    ASSERT_EQ(paints.Rects.size(), 1u) << "many requests, one paint";
    EXPECT_EQ(paints.Rects[0], m_view.viewport()->rect());

    paints.Rects.clear();
    m_view.RepaintRow(2);
    // The same row asked for twice is painted once, at that row's height alone.
    m_view.RepaintRow(2);
    QApplication::processEvents();
    ASSERT_EQ(paints.Rects.size(), 1u);
    const QRect row = m_view.visualRect(m_view.model()->index(2, 0));
    EXPECT_EQ(paints.Rects[0].top(), row.top());
    EXPECT_EQ(paints.Rects[0].height(), row.height()) << "the row alone";

    // Scrolled down, and with rows put in just before, the area painted is still the row's own.
    TQueueList queue;
    auto add = [&queue](int count) {
        for (int i = 0; i < count; ++i)
            queue.Add(std::make_unique<TVideoData>());
    };
    add(500);
    m_view.SetDataList(queue.Items);
    QApplication::processEvents();
    // Row 300 is put at the top, so the row rectangles below it depend on the scroll position.
    m_view.scrollTo(m_view.model()->index(300, 0), QAbstractItemView::PositionAtTop);
    QApplication::processEvents();
    add(100);
    // The rows added at the end do not move the view off row 300 here.
    m_view.SetDataList(queue.Items);
    paints.Rects.clear();
    m_view.RepaintRow(305);
    QApplication::processEvents();
    ASSERT_FALSE(paints.Rects.empty());
    const QRect scrolled = m_view.visualRect(m_view.model()->index(305, 0));
    // Row 305 is five rows below the top row, so its top is below 0.
    EXPECT_GT(scrolled.top(), 0);
    EXPECT_EQ(paints.Rects.back().top(), scrolled.top());
    EXPECT_EQ(paints.Rects.back().height(), scrolled.height());
}

// Sends a drag over the list and lets it go; true when the list took the drop.
bool DropOn(THogeListView& view, const QMimeData& mime)
{
    // The list must accept the enter event before the drop is sent, as Qt's drag protocol
    // requires.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &enter);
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
    // With no OnDropFiles bound, the list still accepts a file drop.
    EXPECT_TRUE(DropOn(m_view, files));

    std::vector<std::string> received;
    m_view.OnDropFiles = [&](THogeListView*, const std::vector<std::string>& list) { received = list; };
    EXPECT_TRUE(DropOn(m_view, files));
    // The handler gets the local path of each dropped URL.
    EXPECT_EQ(received, std::vector<std::string> { "/tmp/a.flv" });

    QMimeData text;
    text.setText(QStringLiteral("http://www.nicovideo.jp/watch/sm9"));
    EXPECT_FALSE(DropOn(m_view, text)) << "a text drop is left to the window";
}

// A file manager's side of a drag: one file, offered for copy, move and link; told it was moved, it deletes
// the file, as the documented pattern and file managers do.
class TFileDragSource : public QWidget {
public:
    explicit TFileDragSource(std::string file)
        : m_file(std::move(file))
    {
    }
    // Atomic because the pointer thread polls it while the GUI thread sets it.
    std::atomic<bool> Dragging { false };
    // Empty until exec returns; the main thread pumps events until it is set.
    std::optional<Qt::DropAction> Result;

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        // The drag is parented to the source. setMimeData hands the mime data to the drag, which
        // owns it.
        auto* drag = new QDrag(this);
        auto* mime = new QMimeData;
        mime->setUrls({ QUrl::fromLocalFile(QString::fromStdString(m_file)) });
        drag->setMimeData(mime);
        Dragging = true;
        // exec runs a nested event loop until the drop ends and returns the action the target
        // chose.
        Result = drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
        if (Result == Qt::MoveAction)
            std::filesystem::remove(m_file);
    }

private:
    std::string m_file;
};

// Set in the run under Xvfb.
constexpr const char* DragInsideMarker = "VUMBLE_LIST_DRAG_X11";

TEST(HogeListViewDragTest, AFileDraggedOntoTheListIsTakenAsACopyAndStays)
{
    TTempDir dir;
    // Without the marker, the test starts an X server and reruns itself there with the marker set,
    // returning that run's result.
    if (!std::getenv(DragInsideMarker)) {
        const TXServer server(dir.Path().string(), false);
        return RunCurrentTestOn(server, DragInsideMarker, dir.File("inside.txt"));
    }

    const std::string file = dir.File("video.flv");
    WriteWholeFile(file, "the user's video");
    TFileDragSource source(file);
    source.setGeometry(20, 20, 200, 200);
    source.show();
    THogeListView list;
    list.SetColumns({ { "A", 1, 100, Qt::AlignLeft } });
    list.setGeometry(400, 100, 300, 300);
    list.show();
    std::vector<std::string> dropped;
    list.OnDropFiles = [&](THogeListView*, const std::vector<std::string>& files) { dropped = files; };
    // Both windows must be exposed before the pointer moves. The extra 200 ms lets them settle.
    ASSERT_TRUE(PumpUntil([&] {
        return source.windowHandle() && source.windowHandle()->isExposed() && list.windowHandle()
            && list.windowHandle()->isExposed();
    }));
    PumpFor(200);

    // A hand on the pointer: press on the source, move over to the list in steps, let go there.
    TFakePointer pointer;
    ASSERT_TRUE(pointer.Ready());
    const QPoint from = source.mapToGlobal(source.rect().center());
    const QPoint to = list.viewport()->mapToGlobal(list.viewport()->rect().center());
    // The pointer runs on its own thread because exec blocks the GUI thread in its nested loop,
    // while this thread keeps pumping events.
    std::thread hand([&] {
        using namespace std::chrono_literals;
        pointer.MoveTo(from.x(), from.y());
        std::this_thread::sleep_for(100ms);
        pointer.Press();
        // Waits up to 200 × 50 ms, i.e. 10 s, for the drag to start before moving.
        for (int i = 0; i < 200 && !source.Dragging; ++i)
            std::this_thread::sleep_for(50ms);
        for (int step = 1; step <= 20; ++step) {
            // Twenty equal steps from source to list, e.g. step 10 is halfway; integer division
            // truncates each coordinate.
            pointer.MoveTo(from.x() + (to.x() - from.x()) * step / 20, from.y() + (to.y() - from.y()) * step / 20);
            std::this_thread::sleep_for(30ms);
        }
        std::this_thread::sleep_for(300ms);
        pointer.Release();
    });
    const bool ended = PumpUntil([&] { return source.Result.has_value(); }, 30000);
    // The thread is joined before any assertion, so it never outlives the pointer and widgets it
    // captures.
    hand.join();
    ASSERT_TRUE(ended);
    // A copy, not a move, so the source keeps the file.
    EXPECT_EQ(*source.Result, Qt::CopyAction);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(dropped, std::vector<std::string> { file });
}

} // namespace
