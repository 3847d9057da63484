// The main thread with a large queue: the queue, its lookups and the list view together, shown in a window.
// - a hand-over of 1,000 addresses (SetURI for each, then the event loop until the list is painted) on an
//   empty queue against a queue of 100,000 items; goals: under 0.3 s on the empty queue, the 100,000 side at
//   most 1.5 times that;
// - SetURI of one new address, with the event-loop turn that paints it, at 1,000 items against 10,000 and
//   100,000; goal: 100,000 at most 1.5 times 1,000;
// - one progress event of the running download (with the messages it processes) at the same sizes; goal:
//   100,000 at most 1.5 times 1,000.
// The HTTP lane is held busy, so every address waits in the lane as in a hand-over while a page loads; the
// download reports to the window as the download component would, the transfer itself having failed.

#include "app/qt/Prompts.h"
#include "app/qt/QtDispatcher.h"
#include "app/widgets/HogeListView.h"
#include "app/window/Globals.h"
#include "app/window/MainWnd.h"
#include "bench/Paired.h"
#include "net/UDownload.h"
#include "platform/dispatch/Dispatcher.h"
#include "platform/text/CodePage.h"
#include "queue/UConfig.h"
#include "queue/UQueue.h"
#include "tests/common/FakeTransfer.h"
#include "tests/common/TempDir.h"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

class TSilentPrompts final : public TPrompts {
public:
    int MessageDlg(const std::string&, TMsgDlgType, TMsgDlgButtons) override { return mrCancel; }
    void ShowMessage(const std::string&) override { }
    std::optional<std::string> SaveFileDialog(const TSaveDialogOptions&) override { return std::nullopt; }
    std::optional<std::string> BrowseForFolder(const std::string&, const std::string&) override { return std::nullopt; }
    std::optional<TColor> ChooseColor(TColor) override { return std::nullopt; }
    void MessageBeep(uint32_t) override { }
};

// An 11-character YouTube id for a number.
std::string VideoId(unsigned long n)
{
    static const char Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string id(11, 'A');
    for (int i = 10; i >= 0 && n; --i, n /= 64)
        id[static_cast<size_t>(i)] = Digits[n % 64];
    return id;
}

std::string WatchURL(unsigned long n)
{
    return "http://www.youtube.com/watch?v=" + VideoId(n);
}

// A queue of `count` finished downloads, then the one running at its end (the newest).
std::unique_ptr<TQueueList> MakeQueue(int count, TVideoData*& running)
{
    auto queue = std::make_unique<TQueueList>();
    for (int i = 0; i < count; ++i) {
        auto item = std::make_unique<TVideoData>();
        item->ID = "sm" + std::to_string(i);
        item->PageURL = "http://www.nicovideo.jp/watch/" + item->ID;
        item->InfoURL = "http://flapi.nicovideo.jp/api/getflv/" + item->ID;
        item->MediaURL = "http://smile-com00.nicovideo.jp/smile?m=" + std::to_string(i) + ".mp4";
        item->FileName = "동영상 " + item->ID + ".mp4";
        item->Site = SiteNicoVideo;
        item->FileSize = 31457280 + i;
        item->Received = item->FileSize;
        item->PercentText = "100%";
        item->RemainText = "0:00:00";
        item->Status = StatusComplete;
        queue->Add(std::move(item));
    }
    auto item = std::make_unique<TVideoData>();
    item->ID = VideoId(999999999);
    item->PageURL = WatchURL(999999999);
    // Nothing listens there: the transfer fails at once and the events below stand in for its reports.
    item->MediaURL = "http://127.0.0.1:1/media/" + std::to_string(count) + ".mp4";
    item->FileName = "내려받는 중 " + std::to_string(count) + ".mp4";
    item->Folder = std::filesystem::temp_directory_path().string() + "/";
    item->Status = StatusReady;
    running = queue->Add(std::move(item));
    return queue;
}

void Settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

struct TSized {
    int Count;
    std::unique_ptr<TQueueList> Queue;
    TVideoData* Running = nullptr;
};

class TBench {
public:
    explicit TBench(TMainWnd& window)
        : m_window(window)
    {
    }

    // Puts a queue of these in the window (the one shown before goes back to its own), its download started
    // and its transfer ended.
    void Show(TSized& sized)
    {
        if (m_shown)
            std::swap(QueueList, m_shown->Queue);
        std::swap(QueueList, sized.Queue);
        m_shown = &sized;
        m_window.ListView->SetDataList(QueueList->Items);
        // A download of the running item, as the window starts one; its transfer fails at once.
        DownloadThread.reset();
        sized.Running->Status = StatusReady;
        m_window.SiteResolver.StartDownload(sized.Running);
        for (auto t0 = Clock::now(); sized.Running->Status == StatusReady && Since(t0) < 10;)
            QApplication::processEvents();
        m_window.TimerNextQueue->stop();
        // Its row in view, so that a report paints it.
        m_window.ListView->scrollToBottom();
        Settle();
    }

    // `count` new addresses, each handed to SetURI; the event loop then runs until the list is painted.
    double HandOver(int count)
    {
        const unsigned long first = m_next;
        m_next += static_cast<unsigned long>(count);
        const auto t0 = Clock::now();
        for (unsigned long n = first; n < m_next; ++n)
            m_window.SiteResolver.SetURI(WatchURL(n));
        Settle();
        const double took = Since(t0);
        Forget(first, m_next);
        return took;
    }

    // `count` single additions, each followed by the event-loop turn that shows it.
    double SetURIEach(int count)
    {
        const unsigned long first = m_next;
        m_next += static_cast<unsigned long>(count);
        const auto t0 = Clock::now();
        for (unsigned long n = first; n < m_next; ++n) {
            m_window.SiteResolver.SetURI(WatchURL(n));
            QApplication::processEvents();
        }
        const double took = Since(t0);
        Forget(first, m_next);
        return took;
    }

    // `count` progress reports of the running download.
    double Progress(int count)
    {
        TVideoData* running = m_shown->Running;
        TFakeTransfer transfer(running->MediaURL);
        const uint64_t total = 31457280;
        const auto t0 = Clock::now();
        for (int i = 1; i <= count; ++i)
            m_window.IEDownloadProgress(
                &transfer, total / 1000 * static_cast<uint64_t>(i), total, 5, L"", "", "0:00:01", "", "0:00:09", "");
        return Since(t0);
    }

private:
    // The added items leave again, so every run starts from the same queue.
    void Forget(unsigned long first, unsigned long end)
    {
        for (unsigned long n = first; n < end; ++n)
            QueueList->DeleteByID(VideoId(n));
        m_window.ListView->SetDataList(QueueList->Items);
        m_window.SiteResolver.ContentWaitList->clear();
        Settle();
    }

    TMainWnd& m_window;
    TSized* m_shown = nullptr;
    unsigned long m_next = 1;
};

} // namespace

int main(int argc, char** argv)
{
    TTempDir dir;
    for (const char* name : { "config", "cache", "runtime" })
        std::filesystem::create_directory(dir.Path() / name);
    std::filesystem::permissions(dir.Path() / "runtime", std::filesystem::perms::owner_all);
    setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
    setenv("XDG_CACHE_HOME", dir.File("cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir.File("runtime").c_str(), 1);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    TQtDispatcher dispatcher;
    platform::SetMainThreadDispatcher(&dispatcher);
    TSilentPrompts prompts;
    SetPrompts(&prompts);
    WriteWholeFile(dir.File("vumble.ini"), "[OPTIONS]\nUpdateCheck=0\nSoundAfterComplete=0\nAutoClose=0\n");
    AppConfig = new TConfig(dir.File("vumble"));
    auto window = std::make_unique<TMainWnd>();
    window->resize(900, 600);
    window->show();
    Settle();

    // The HTTP lane is busy with a page that never ends: every address waits in the lane (the pointer is only
    // compared, never followed).
    static char busy;
    window->SiteResolver.GetURIRequest = reinterpret_cast<TAsyncReq*>(&busy);

    TSized sizes[] = { { 1000, nullptr }, { 10000, nullptr }, { 100000, nullptr }, { 0, nullptr } };
    for (TSized& s : sizes)
        s.Queue = MakeQueue(s.Count, s.Running);
    TSized& k1 = sizes[0];
    TSized& k10 = sizes[1];
    TSized& k100 = sizes[2];
    TSized& empty = sizes[3];
    TBench bench(*window);

    constexpr int Pairs = 7;
    PrintPairedHeader("A", "B", Pairs);
    auto on = [&](TSized& s, auto&& f) {
        return [&s, f, &bench] {
            bench.Show(s);
            return f();
        };
    };

    const TPaired handOver = RunPaired(
        Pairs, on(empty, [&] { return bench.HandOver(1000); }), on(k100, [&] { return bench.HandOver(1000); }));
    PrintPaired("hand-over of 1,000: empty queue / 100,000, s", handOver, 1, "s", "A < 0.3 s, ratio <= 1.5");

    constexpr int Adds = 100;
    for (TSized* large : { &k10, &k100 }) {
        const TPaired add = RunPaired(Pairs, on(k1, [&] { return bench.SetURIEach(Adds) / Adds; }),
            on(*large, [&] { return bench.SetURIEach(Adds) / Adds; }));
        PrintPaired("SetURI + repaint: 1,000 / " + std::to_string(large->Count) + ", ms", add, 1e3, "ms",
            large == &k100 ? "ratio <= 1.5" : "");
    }

    constexpr int Reports = 200;
    for (TSized* large : { &k10, &k100 }) {
        const TPaired progress = RunPaired(Pairs, on(k1, [&] { return bench.Progress(Reports) / Reports; }),
            on(*large, [&] { return bench.Progress(Reports) / Reports; }));
        PrintPaired("progress event: 1,000 / " + std::to_string(large->Count) + ", ms", progress, 1e3, "ms",
            large == &k100 ? "ratio <= 1.5" : "");
    }

    window->SiteResolver.GetURIRequest = nullptr;
    DownloadThread.reset();
    window.reset();
    QueueList.reset();
    return 0;
}
