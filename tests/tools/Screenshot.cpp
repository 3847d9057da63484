// Shows the main window with a few queue items and log lines for a screenshot, then quits.
// Usage: tool_Screenshot [--seconds N] [--menu MenuList]

#include "app/qt/Prompts.h"
#include "app/qt/QtDispatcher.h"
#include "app/widgets/HogeListView.h"
#include "app/window/Globals.h"
#include "app/window/MainWnd.h"
#include "platform/dispatch/Dispatcher.h"
#include "queue/UConfig.h"
#include "queue/UQueue.h"
#include "tests/common/TempDir.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <memory>

namespace {

// Nothing may wait for a click here.
class TSilentPrompts final : public TPrompts {
public:
    // Every question is answered as if Cancel were pressed, and every file, folder or colour
    // dialog as if it were dismissed.
    int MessageDlg(const std::string&, TMsgDlgType, TMsgDlgButtons) override { return mrCancel; }
    void ShowMessage(const std::string&) override { }
    std::optional<std::string> SaveFileDialog(const TSaveDialogOptions&) override { return std::nullopt; }
    std::optional<std::string> BrowseForFolder(const std::string&, const std::string&) override { return std::nullopt; }
    std::optional<TColor> ChooseColor(TColor) override { return std::nullopt; }
    void MessageBeep(uint32_t) override { }
};

// Builds one queue entry from ready-made display texts, so the list shows them as given without
// any download running.
void AddItem(const char* id, const char* name, const char* url, int32_t status, int64_t size, int64_t received,
    const char* percent, const char* elapsed, const char* remain)
{
    auto item = std::make_unique<TVideoData>();
    item->ID = id;
    item->FileName = name;
    item->PageURL = url;
    item->Status = status;
    item->FileSize = size;
    item->Received = received;
    item->PercentText = percent;
    item->ElapsedText = elapsed;
    item->RemainText = remain;
    // The global queue takes ownership of the item.
    QueueList->Add(std::move(item));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VumbleDownloader"));
    TQtDispatcher dispatcher;
    // Registers the Qt dispatcher as the main-thread target before any window exists.
    platform::SetMainThreadDispatcher(&dispatcher);
    TSilentPrompts prompts;
    SetPrompts(&prompts);

    int seconds = 3;
    QString menu;
    const QStringList args = QApplication::arguments();
    // Reads flags in pairs, stopping one short of the end, so a last flag without a value is
    // ignored. An unreadable number for --seconds gives 0, and the program then quits as soon as
    // the event loop starts.
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QStringLiteral("--seconds"))
            seconds = args[i + 1].toInt();
        else if (args[i] == QStringLiteral("--menu"))
            menu = args[i + 1];
    }

    TTempDir folder;
    // A settings file of its own: no update check reaches the maker's site, no first-run offer.
    WriteWholeFile(folder.File("vumble.ini"), "[OPTIONS]\nUpdateCheck=0\n");
    AppConfig = new TConfig(folder.File("vumble"));
    auto window = std::make_unique<TMainWnd>();
    AddItem("sm9", "【初音ミク】みくみくにしてあげる【してやんよ】.mp4", "http://www.nicovideo.jp/watch/sm9",
        StatusDownloading, 31457280, 12582912, "40 %", "0:00:12", "0:00:18");
    AddItem("abcdefghijk", "뮤직 비디오 라이브.flv", "http://www.youtube.com/watch?v=abcdefghijk", StatusComplete,
        15728640, 15728640, "100%", "0:00:31", "0:00:00");
    // An entry still being analysed has no name, size or times yet, so the empty texts show how
    // such a row looks.
    AddItem("sm10", "", "http://www.nicovideo.jp/watch/sm10", StatusAnalysing, 0, 0, "", "", "");
    AddItem("sm11", "실패한 동영상.mp4", "http://www.nicovideo.jp/watch/sm11", StatusFailed, 0, 0, "", "", "");
    AddItem("sm12", "기다리는 동영상.flv", "http://www.nicovideo.jp/watch/sm12", StatusWaiting, 0, 0, "", "", "");
    // The list view is pointed at the queue's items only after all five have been added.
    window->ListView->SetDataList(QueueList->Items);
    window->Log("");
    window->Log("내용 받기 시작 http://www.youtube.com/watch?v=abcdefghijk");
    window->Log("제목:뮤직 비디오 라이브");
    window->Log("Downloading from:http://www.nicovideo.jp/smile?m=9.0");
    window->show();
    // Selects the second row, the completed download, and scrolls it into the middle.
    window->ListView->SelectItemCentered(1);

    if (!menu.isEmpty()) {
        // Waits half a second for the window to appear, then opens the menu whose object name was
        // given. A name that matches no menu does nothing.
        QTimer::singleShot(500, window.get(), [&] {
            if (auto* m = window->findChild<QMenu*>(menu)) {
                window->MainMenu->setActiveAction(m->menuAction());
            }
        });
    }
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    const int result = QApplication::exec();
    // Destroys the window while the QApplication, the prompts and the temporary folder still
    // exist.
    window.reset();
    return result;
}
