// The queue list's rows: texts, status images and colours of each item.

#include "app/qt/QtConvert.h"
#include "app/widgets/HogeListView.h"
#include "app/window/Globals.h"
#include "app/window/MainWnd.h"
#include "net/UDownload.h"
#include "queue/UConfig.h"
#include "queue/UQueue.h"

#include <QPalette>

#include <cmath>

std::string TMainWnd::SizeText(int64_t Bytes)
{
    // A zero or negative count gives a bare "0" with no unit.
    if (Bytes < 1)
        return "0";
    const long double megabytes = static_cast<long double>(Bytes) / 1024.0L / 1024.0L;
    // Bytes become tenths of a MB, rounded. Example: 1,572,864 bytes is 1.5 MB, giving 15 tenths
    // and the text "1.5 MB".
    const auto tenths = static_cast<int64_t>(std::llround(megabytes * 10.0L));
    std::string whole = std::to_string(tenths / 10);
    // Commas are inserted from the right every three digits. For "12345", i starts at 2, giving
    // "12,345".
    for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3)
        whole.insert(static_cast<size_t>(i), ",");
    return whole + "." + std::to_string(tenths % 10) + " MB";
}

std::string TMainWnd::GetColumnText(const TVideoData& V, int Tag)
{
    // The tags 1 to 7 match the column rows set up in CreateListView.
    switch (Tag) {
    case 1:
        return V.FileName;
    case 2:
        return SizeText(V.FileSize);
    case 3:
        return SizeText(V.Received);
    case 4:
        return V.PercentText;
    case 5:
        return V.ElapsedText;
    case 6:
        return V.RemainText;
    case 7:
        return V.PageURL;
    default:
        return {};
    }
}

int TMainWnd::GetStatusImageIndex(const TVideoData& V, int Tag)
{
    // Only the file column, tag 1, carries a status image. If another column comes first, the row
    // shows no image.
    if (Tag != 1)
        return -1;
    // Waiting and Ready share image 6. Any other status falls back to image 3.
    switch (V.Status) {
    case StatusWaiting:
    case StatusReady:
        return 6;
    case StatusDownloading:
        return 0;
    case StatusComplete:
        return 1;
    case StatusFailed:
        return 2;
    case StatusStopped:
        return 5;
    case StatusStopRequested:
        return 4;
    default:
        return 3;
    }
}

void TMainWnd::ListViewData(TListItem& Item)
{
    const auto& data = ListView->DataList();
    // An index outside the data list, or a null entry, leaves the item untouched.
    if (Item.Index < 0 || static_cast<size_t>(Item.Index) >= data.size())
        return;
    TVideoData* V = data[static_cast<size_t>(Item.Index)];
    if (!V)
        return;
    const auto& columns = ListView->Columns();
    if (columns.empty())
        return;
    Item.Data = V;
    // The first column fills Caption and the image. The remaining columns go to SubItems in column
    // order.
    Item.Caption = GetColumnText(*V, columns[0].Tag);
    Item.ImageIndex = GetStatusImageIndex(*V, columns[0].Tag);
    for (size_t i = 1; i < columns.size(); ++i)
        Item.SubItems.push_back(GetColumnText(*V, columns[i].Tag));
}

void TMainWnd::ListViewCustomDrawItem(const TListItem& Item, bool Hot, TListItemStyle& Style)
{
    if (AppConfig && AppConfig->ListViewUseExtraBackColor)
        Style.Brush
            = ToQColor(Item.Index % 2 == 0 ? AppConfig->ListViewOddBackColor : AppConfig->ListViewEvenBackColor);
    if (Hot) {
        Style.Underline = true;
        // The system's hot-light colour is the one links are drawn in.
        Style.FontColor = ListView->palette().color(QPalette::Link);
    }
}

void TMainWnd::RepaintList()
{
    ListView->RepaintLater();
}

void TMainWnd::RepaintItem(const TVideoData* Item)
{
    // Only one row is repainted, and only when the queue's index points at the same pointer in the
    // view's rows. Otherwise, for example while the view's data list is out of date, the whole
    // list is repainted.
    const int row = Item && QueueList ? QueueList->IndexOf(*Item) : -1;
    const auto& rows = ListView->DataList();
    if (row >= 0 && static_cast<size_t>(row) < rows.size() && rows[static_cast<size_t>(row)] == Item)
        ListView->RepaintRow(row);
    else
        RepaintList();
}

void TMainWnd::ItemAdded(TVideoData* Item)
{
    // The whole data list is handed to the view again, not a single inserted row.
    ListView->SetDataList(QueueList->Items);
}

void TMainWnd::ItemChanged(const TVideoData* Item)
{
    RepaintItem(Item);
}

void TMainWnd::ItemsChanged()
{
    RepaintList();
}

void TMainWnd::ItemRemoving(TVideoData* Item)
{
    QueueItemRemoving(Item);
}

void TMainWnd::ItemsRemoved()
{
    ListView->SetDataList(QueueList->Items);
}
