// The queue list with 100,000 items against 10,000: a new data list (SetDataList) and one repaint of the
// shown window, best of five runs each. The list is virtual, so the ratio should stay at most about 10
// (linear in the copy of the pointers) and far below for the repaint, which paints only the visible rows.

#include "app/Globals.h"
#include "app/HogeListView.h"
#include "app/MainWnd.h"
#include "app/Prompts.h"
#include "app/QtDispatcher.h"
#include "platform/dispatch/Dispatcher.h"
#include "queue/UConfig.h"
#include "queue/UQueue.h"
#include "tests/common/TempDir.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

class TSilentPrompts final : public TPrompts {
public:
    int MessageDlg(const std::string&, TMsgDlgType, TMsgDlgButtons) override { return mrCancel; }
    void ShowMessage(const std::string&) override { }
    std::optional<std::string> SaveFileDialog(const TSaveDialogOptions&) override { return std::nullopt; }
    std::optional<std::string> BrowseForFolder(const std::string&, const std::string&) override { return std::nullopt; }
    std::optional<TColor> ChooseColor(TColor) override { return std::nullopt; }
    void MessageBeep(uint32_t) override { }
};

void FillQueue(int count)
{
    QueueList = std::make_unique<TQueueList>();
    for (int i = 0; i < count; ++i) {
        auto item = std::make_unique<TVideoData>();
        item->ID = "sm" + std::to_string(i);
        item->FileName = "동영상 " + item->ID + ".mp4";
        item->PageURL = "http://www.nicovideo.jp/watch/" + item->ID;
        item->FileSize = 31457280 + i;
        item->Received = 1048576 * (i % 30);
        item->PercentText = std::to_string(i % 100) + " %";
        item->Status = i % 11 - 1;
        QueueList->Add(std::move(item));
    }
}

struct TFigures {
    double SetDataList;
    double Repaint;
};

TFigures Measure(TMainWnd& window, int count)
{
    FillQueue(count);
    TFigures best { 1e9, 1e9 };
    for (int run = 0; run < 5; ++run) {
        window.ListView->SetDataList(nullptr);
        QApplication::processEvents();
        auto start = std::chrono::steady_clock::now();
        window.ListView->SetDataList(QueueList->Items);
        auto mid = std::chrono::steady_clock::now();
        window.RepaintList();
        auto end = std::chrono::steady_clock::now();
        best.SetDataList = std::min(best.SetDataList, std::chrono::duration<double>(mid - start).count());
        best.Repaint = std::min(best.Repaint, std::chrono::duration<double>(end - mid).count());
    }
    window.ListView->SetDataList(nullptr);
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TQtDispatcher dispatcher;
    platform::SetMainThreadDispatcher(&dispatcher);
    TSilentPrompts prompts;
    SetPrompts(&prompts);
    TTempDir folder;
    AppConfig = new TConfig(folder.File("vumble"));
    auto window = std::make_unique<TMainWnd>();
    window->resize(900, 600);
    window->show();
    QApplication::processEvents();

    const TFigures small = Measure(*window, 10000);
    const TFigures large = Measure(*window, 100000);
    std::printf("%-22s %12s %12s %8s\n", "", "10,000", "100,000", "ratio");
    std::printf("%-22s %10.3f ms %10.3f ms %8.2f\n", "SetDataList", small.SetDataList * 1e3, large.SetDataList * 1e3,
        large.SetDataList / small.SetDataList);
    std::printf("%-22s %10.3f ms %10.3f ms %8.2f\n", "repaint", small.Repaint * 1e3, large.Repaint * 1e3,
        large.Repaint / small.Repaint);
    const double total = (large.SetDataList + large.Repaint) / (small.SetDataList + small.Repaint);
    std::printf("%-22s %36.2f (at most 12: no worse than linear)\n", "SetDataList + repaint", total);
    window.reset();
    QueueList.reset();
    return total <= 12 ? 0 : 1;
}
