#pragma once
// The queue list: a virtual list that shows a copy of the queue's item pointers (DataList) and asks its
// owner for each row's texts, image and colours when the row is painted.

#include <QColor>
#include <QTableView>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct TVideoData;
class TQueueItems;
class TImageList;
class THogeListModel;

// Without a width of its own (from the layout file, or the user's drag) a column is as wide as its caption and its
// sample need in the list's font, and no narrower than Width; the last column also fills what the others leave of
// the list's width.
struct TListColumn {
    std::string Caption; // UTF-8, as written in the source: not a code-page text
    int Tag = 0; // chooses the field the column shows
    int Width = 50;
    Qt::Alignment Alignment = Qt::AlignLeft;
    std::string Sample; // code page: the widest value the column usually shows
};

// One row as the owner fills it: the caption (first column) with its image, then one sub-item per further
// column, in column order.
struct TListItem {
    int Index = -1;
    TVideoData* Data = nullptr;
    std::string Caption;
    int ImageIndex = -1;
    std::vector<std::string> SubItems;
};

// How a row is drawn; an invalid colour keeps the view's own.
struct TListItemStyle {
    QColor Brush;
    bool Underline = false;
    QColor FontColor;
};

class THogeListView : public QTableView {
    Q_OBJECT
public:
    using TVideoList = std::vector<std::unique_ptr<TVideoData>>;

    explicit THogeListView(QWidget* parent = nullptr);
    ~THogeListView() override;

    void SetColumns(std::vector<TListColumn> columns);
    [[nodiscard]] const std::vector<TListColumn>& Columns() const { return m_columns; }
    // A column's width as the layout file keeps it: for the last column the width it has of its own, which it
    // keeps where the others leave it less. A width set with setColumnWidth is the column's own from then on.
    [[nodiscard]] int ColumnWidth(int Column) const;

    // Shows a new copy of the list; an empty list or none turns the virtual rows off. The selection goes.
    void SetDataList(const TVideoList* AList);
    void SetDataList(const TVideoList& AList) { SetDataList(&AList); }
    // The queue's own list: items added at its end since the last call are put in without a look at the rest.
    void SetDataList(const TQueueItems& AList);
    [[nodiscard]] const std::vector<TVideoData*>& DataList() const { return m_dataList; }
    [[nodiscard]] bool OwnerData() const { return m_ownerData; }
    [[nodiscard]] int ItemCount() const;

    // The selected row, -1 when none.
    [[nodiscard]] int Selected() const;
    // Selects, focuses and centres a row.
    void SelectItemCentered(int Index);
    // Paints the rows when the event loop next runs, once however often asked, for the site code and the
    // queue driver after each change of an item.
    void RepaintLater();
    // The same for one row.
    void RepaintRow(int Index);

    // The row under the mouse, -1 when none.
    [[nodiscard]] int HotIndex() const { return m_hotIndex; }
    void SetHotIndex(int Index);

    // What one row shows, as its owner fills it; also what the model reads.
    [[nodiscard]] TListItem FetchItem(int Index) const;
    [[nodiscard]] TListItemStyle FetchStyle(const TListItem& Item) const;

    const TImageList* SmallImages = nullptr;
    std::function<void(TListItem& Item)> OnData;
    std::function<void(const TListItem& Item, bool Hot, TListItemStyle& Style)> OnCustomDrawItem;
    // Item -1 with Selected false: the selection went with a new data list.
    std::function<void(int Item, bool Selected)> OnSelectItem;
    std::function<void(THogeListView* Sender, const std::vector<std::string>& FileList)> OnDropFiles;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void UpdateRow(int Index);
    // Shows `next`, of which the first `unchanged` entries are known to be those shown already.
    void Show(const TVideoList& next, size_t unchanged);
    void FitRowHeight();
    // The width a column's caption and sample need, and at least its designed one.
    [[nodiscard]] int TextWidth(int Column) const;
    // Columns without a width of their own take the one their text needs; then the last fills the rest.
    void FitColumns();
    void FillLastColumn();

    std::vector<TListColumn> m_columns;
    std::vector<TVideoData*> m_dataList;
    // Per column: its width follows its text (no width of its own yet).
    std::vector<bool> m_fitted;
    // The last column's own width, below which filling never takes it.
    int m_lastWidth = 0;
    bool m_fitting = false; // the widths are being set here, not by the user
    bool m_ownerData = false;
    bool m_quietSelection = false; // the selection goes with a new data list, reported once
    // The queue list shown last and its stamp then (0: the list shown was not a queue's).
    uint64_t m_queueStamp = 0;
    int m_hotIndex = -1;
    // The first row's item when the row height was last fitted to it.
    const TVideoData* m_fittedFirst = nullptr;
    std::unique_ptr<THogeListModel> m_model;
};
