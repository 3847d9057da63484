#include "app/widgets/HogeListView.h"

#include "app/qt/QtConvert.h"
#include "app/widgets/DropAction.h"
#include "app/widgets/ImageList.h"
#include "queue/UQueue.h"

#include <QAbstractItemDelegate>
#include <QAbstractTableModel>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyle>
#include <QUrl>

#include <algorithm>
#include <utility>

class THogeListModel final : public QAbstractTableModel {
public:
    explicit THogeListModel(THogeListView& view)
        : m_view(view)
    {
    }

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_view.ItemCount(); }
    int columnCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_view.Columns().size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_view.ItemCount())
            return {};
        const int column = index.column();
        switch (role) {
        case Qt::DisplayRole: {
            const TListItem item = m_view.FetchItem(index.row());
            if (column == 0)
                return ToQString(item.Caption);
            const auto sub = static_cast<size_t>(column - 1);
            return sub < item.SubItems.size() ? ToQString(item.SubItems[sub]) : QString();
        }
        case Qt::DecorationRole: {
            if (column != 0 || !m_view.SmallImages)
                return {};
            const QIcon icon = m_view.SmallImages->Icon(m_view.FetchItem(index.row()).ImageIndex);
            return icon.isNull() ? QVariant() : QVariant(icon);
        }
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Alignment(column));
        case Qt::BackgroundRole:
        case Qt::ForegroundRole:
        case Qt::FontRole: {
            TListItem item;
            item.Index = index.row();
            item.Data = m_view.DataList()[static_cast<size_t>(index.row())];
            const TListItemStyle style = m_view.FetchStyle(item);
            if (role == Qt::BackgroundRole)
                return style.Brush.isValid() ? QVariant(QBrush(style.Brush)) : QVariant();
            if (role == Qt::ForegroundRole)
                return style.FontColor.isValid() ? QVariant(QBrush(style.FontColor)) : QVariant();
            if (!style.Underline)
                return {};
            QFont font = m_view.font();
            font.setUnderline(true);
            return font;
        }
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(m_view.Columns().size()))
            return {};
        if (role == Qt::DisplayRole)
            return QString::fromStdString(m_view.Columns()[static_cast<size_t>(section)].Caption);
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Alignment(section));
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
    }

    void BeginInsert(int first, int last) { beginInsertRows({}, first, last); }
    void EndInsert() { endInsertRows(); }
    void BeginRemove(int first, int last) { beginRemoveRows({}, first, last); }
    void EndRemove() { endRemoveRows(); }
    void RowsChanged(int first, int last)
    {
        emit dataChanged(index(first, 0), index(last, std::max(0, columnCount({}) - 1)));
    }
    void ColumnsChanged()
    {
        beginResetModel();
        endResetModel();
    }

private:
    Qt::Alignment Alignment(int column) const
    {
        return m_view.Columns()[static_cast<size_t>(column)].Alignment | Qt::AlignVCenter;
    }

    THogeListView& m_view;
};

THogeListView::THogeListView(QWidget* parent)
    : QTableView(parent)
    , m_model(std::make_unique<THogeListModel>(*this))
{
    setModel(m_model.get());
    // A report view: rows of one line without grid or row headers. Every row has the height of the first
    // (see FitRowHeight), so a row put in or taken out never makes the view measure or lay out all rows.
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Tab leaves the list, as it leaves a list view, instead of going from cell to cell.
    setTabKeyNavigation(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // A width set from outside (the user's drag, the layout file) is the column's own from then on.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (m_fitting || logical < 0 || logical >= static_cast<int>(m_columns.size()))
            return;
        m_fitted[static_cast<size_t>(logical)] = false;
        if (logical == static_cast<int>(m_columns.size()) - 1)
            m_lastWidth = size;
        FillLastColumn();
    });

    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
        [this](const QItemSelection& selected, const QItemSelection& deselected) {
            if (!OnSelectItem || m_quietSelection)
                return;
            for (const QItemSelectionRange& range : deselected)
                for (int row = range.top(); row <= range.bottom(); ++row)
                    OnSelectItem(row, false);
            for (const QItemSelectionRange& range : selected)
                for (int row = range.top(); row <= range.bottom(); ++row)
                    OnSelectItem(row, true);
        });
}

THogeListView::~THogeListView()
{
    // The owner may be half gone already; nothing reaches it from here on. The model goes before the view.
    OnSelectItem = nullptr;
    OnData = nullptr;
    OnCustomDrawItem = nullptr;
    setModel(nullptr);
}

void THogeListView::SetColumns(std::vector<TListColumn> columns)
{
    m_columns = std::move(columns);
    m_fitted.assign(m_columns.size(), true);
    m_fitting = true;
    m_model->ColumnsChanged();
    m_fitting = false;
    FitColumns();
    FitRowHeight();
}

int THogeListView::ColumnWidth(int Column) const
{
    return Column == static_cast<int>(m_columns.size()) - 1 ? m_lastWidth : columnWidth(Column);
}

int THogeListView::TextWidth(int Column) const
{
    const TListColumn& column = m_columns[static_cast<size_t>(Column)];
    int width = std::max(column.Width, horizontalHeader()->sectionSizeHint(Column));
    if (!column.Sample.empty()) {
        // As the item delegate measures a cell that shows the sample.
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.text = ToQString(column.Sample);
        option.features |= QStyleOptionViewItem::HasDisplay;
        option.displayAlignment = column.Alignment | Qt::AlignVCenter;
        width = std::max(width, style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).width());
    }
    return width;
}

void THogeListView::FitColumns()
{
    const int count = static_cast<int>(m_columns.size());
    m_fitting = true;
    for (int i = 0; i < count; ++i) {
        if (!m_fitted[static_cast<size_t>(i)])
            continue;
        if (i == count - 1)
            m_lastWidth = TextWidth(i);
        else
            horizontalHeader()->resizeSection(i, TextWidth(i));
    }
    m_fitting = false;
    FillLastColumn();
}

void THogeListView::FillLastColumn()
{
    const int last = static_cast<int>(m_columns.size()) - 1;
    if (last < 0)
        return;
    int others = 0;
    for (int i = 0; i < last; ++i)
        others += horizontalHeader()->sectionSize(i);
    const int width = std::max(m_lastWidth, viewport()->width() - others);
    if (horizontalHeader()->sectionSize(last) == width)
        return;
    m_fitting = true;
    horizontalHeader()->resizeSection(last, width);
    m_fitting = false;
}

bool THogeListView::viewportEvent(QEvent* event)
{
    // The viewport also narrows when the vertical scroll bar comes, without a resize of the list itself.
    if (event->type() == QEvent::Resize)
        FillLastColumn();
    return QTableView::viewportEvent(event);
}

void THogeListView::FitRowHeight()
{
    // The height the first row asks for, as a tree view of uniform rows takes it.
    if (ItemCount() == 0)
        return;
    m_fittedFirst = m_dataList.front();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect.setWidth(-1);
    int height = -1;
    for (int column = 0; column < m_model->columnCount({}); ++column) {
        const QModelIndex index = m_model->index(0, column);
        height = std::max(height, itemDelegateForIndex(index)->sizeHint(option, index).height());
    }
    if (height > 0 && height != verticalHeader()->defaultSectionSize())
        verticalHeader()->setDefaultSectionSize(height);
}

void THogeListView::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        FitColumns();
        FitRowHeight();
    }
}

int THogeListView::ItemCount() const
{
    return m_ownerData ? static_cast<int>(m_dataList.size()) : 0;
}

void THogeListView::SetDataList(const TVideoList* AList)
{
    static const TVideoList None;
    m_queueStamp = 0;
    Show(AList ? *AList : None, 0);
}

void THogeListView::SetDataList(const TQueueItems& AList)
{
    // While the stamp holds, the queue has only grown at its end since it was last shown.
    const bool grown = m_queueStamp == AList.Stamp() && m_dataList.size() <= AList.size();
    m_queueStamp = AList.Stamp();
    Show(AList, grown ? m_dataList.size() : 0);
}

void THogeListView::Show(const TVideoList& next, size_t unchanged)
{
    // The list is counted down to nothing and up again, as a virtual list view's count is set, so the
    // selection and the hot row go; only the rows that differ are taken out or put in, though, so a new item
    // at the end costs the same however long the list is.
    const bool hadSelection = Selected() >= 0;
    m_quietSelection = true;
    selectionModel()->clear();
    m_quietSelection = false;
    const int hot = std::exchange(m_hotIndex, -1);
    UpdateRow(hot);

    const size_t oldCount = m_dataList.size();
    const size_t newCount = next.size();
    size_t head = std::min({ unchanged, oldCount, newCount });
    while (head < oldCount && head < newCount && m_dataList[head] == next[head].get())
        ++head;
    size_t tail = 0;
    while (tail < oldCount - head && tail < newCount - head
        && m_dataList[oldCount - 1 - tail] == next[newCount - 1 - tail].get())
        ++tail;
    const size_t oldMiddle = oldCount - head - tail;
    const size_t newMiddle = newCount - head - tail;
    const int first = static_cast<int>(head);
    const auto at = m_dataList.begin() + static_cast<std::ptrdiff_t>(head);
    const size_t common = std::min(oldMiddle, newMiddle);
    // Rows whose item changed in place (a move) are shown again; the rest are taken out or put in.
    for (size_t i = 0; i < common; ++i)
        m_dataList[head + i] = next[head + i].get();
    if (common > 0)
        m_model->RowsChanged(first, first + static_cast<int>(common) - 1);
    if (oldMiddle > common) {
        m_model->BeginRemove(first + static_cast<int>(common), first + static_cast<int>(oldMiddle) - 1);
        m_dataList.erase(at + static_cast<std::ptrdiff_t>(common), at + static_cast<std::ptrdiff_t>(oldMiddle));
        m_ownerData = !m_dataList.empty();
        m_model->EndRemove();
    } else if (newMiddle > common) {
        m_model->BeginInsert(first + static_cast<int>(common), first + static_cast<int>(newMiddle) - 1);
        std::vector<TVideoData*> added;
        added.reserve(newMiddle - common);
        for (size_t i = head + common; i < head + newMiddle; ++i)
            added.push_back(next[i].get());
        m_dataList.insert(at + static_cast<std::ptrdiff_t>(common), added.begin(), added.end());
        m_ownerData = true;
        m_model->EndInsert();
    }
    if (m_ownerData) {
        setFocusPolicy(Qt::StrongFocus);
        // Measured again only for another first row: rows added below it leave the height as it is.
        if (m_dataList.front() != m_fittedFirst)
            FitRowHeight();
    }
    // The owner still hears of the selection that went.
    if (hadSelection && OnSelectItem)
        OnSelectItem(-1, false);
}

int THogeListView::Selected() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.constFirst().row();
}

void THogeListView::SelectItemCentered(int Index)
{
    if (Index < 0 || Index >= ItemCount())
        return;
    const QModelIndex index = m_model->index(Index, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (ItemCount() < 2)
        return;
    scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void THogeListView::RepaintLater()
{
    // Paint requests are merged until the event loop runs: a loop over many items paints once at its end.
    viewport()->update();
}

void THogeListView::RepaintRow(int Index)
{
    UpdateRow(Index);
}

void THogeListView::SetHotIndex(int Index)
{
    if (Index == m_hotIndex)
        return;
    const int old = m_hotIndex;
    m_hotIndex = Index;
    UpdateRow(old);
    UpdateRow(Index);
    viewport()->setCursor(Index >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

TListItem THogeListView::FetchItem(int Index) const
{
    TListItem item;
    item.Index = Index;
    if (OnData && Index >= 0 && Index < ItemCount())
        OnData(item);
    return item;
}

TListItemStyle THogeListView::FetchStyle(const TListItem& Item) const
{
    TListItemStyle style;
    if (OnCustomDrawItem)
        OnCustomDrawItem(Item, Item.Index == m_hotIndex, style);
    return style;
}

void THogeListView::UpdateRow(int Index)
{
    if (Index < 0 || Index >= ItemCount())
        return;
    // Every row has the default height and none is hidden, so the row's place is reckoned here: asked of the
    // view right after rows were put in, it would lay every row out again for each repaint.
    const int height = verticalHeader()->defaultSectionSize();
    const int top = Index * height - verticalHeader()->offset();
    viewport()->update(QRect(0, top, viewport()->width(), height));
}

void THogeListView::mouseMoveEvent(QMouseEvent* event)
{
    QTableView::mouseMoveEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    SetHotIndex(index.isValid() ? index.row() : -1);
}

void THogeListView::leaveEvent(QEvent* event)
{
    QTableView::leaveEvent(event);
    SetHotIndex(-1);
}

namespace {

bool HasLocalFiles(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls())
        return false;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            return true;
    return false;
}

} // namespace

// Files dropped on the list are taken, as a copy or a link, and handed to OnDropFiles; other drops are left to
// the window.
void THogeListView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!HasLocalFiles(event->mimeData()) || !AcceptAsCopyOrLink(event))
        event->ignore();
}

void THogeListView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!HasLocalFiles(event->mimeData()) || !AcceptAsCopyOrLink(event))
        event->ignore();
}

void THogeListView::dropEvent(QDropEvent* event)
{
    if (!HasLocalFiles(event->mimeData()) || !AcceptAsCopyOrLink(event)) {
        event->ignore();
        return;
    }
    if (!OnDropFiles)
        return;
    std::vector<std::string> files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            files.push_back(FromQString(url.toLocalFile()));
    OnDropFiles(this, files);
}
