// The main thread with a large queue: the queue, its lookups, the list view and the log together, shown in a
// window, the site engine working on the very queue the window shows.
// - a hand-over of 1,000 addresses through the window's WM_COPYDATA, as the instance window delivers it, on an
//   empty queue against a queue of 100,000 items. Right after it a second start (another process that goes the
//   second start's way over the instance socket) hands over one more address. Then the HTTP lane is let go:
//   the pages of all the addresses answer from the services' fake on 127.0.0.1, each one analysed, logged and
//   its row repainted. Reported: the hand-over's total (until both hand-overs' lines are taken and the list is
//   painted), the main thread's longest wait meanwhile, the second start's wait for its answer and for its
//   end, the pages' total and the longest wait while they answer. Goals: every longest wait and the second
//   start's answer at most 0.1 s, the 100,000 side's hand-over at most 1.5 times the empty one's;
// - SetURI of one new address, with the event-loop turn that paints it, at 1,000 items against 10,000 and
//   100,000; goal: 100,000 at most 1.5 times 1,000;
// - one progress event of the running download (with the messages it processes) at the same sizes; goal:
//   100,000 at most 1.5 times 1,000.
// The main thread's longest wait is the longest a probe posted from another thread waited for its turn: the
// probe thread posts one, waits until it has run and posts the next a millisecond later, so a turn of the
// event loop that holds the main thread keeps a probe waiting for nearly all of it.
// "ListViewBench hand-over [LINES [BYTES]]" runs the hand-over alone, of that many lines, each that long.

#include "app/qt/Prompts.h"
#include "app/qt/QtDispatcher.h"
#include "app/shell/KvTrayIcon.h"
#include "app/shell/Startup.h"
#include "app/widgets/HogeListView.h"
#include "app/window/Globals.h"
#include "app/window/MainWnd.h"
#include "bench/Paired.h"
#include "net/UDownload.h"
#include "platform/dispatch/Dispatcher.h"
#include "platform/instance/InstanceConnection.h"
#include "platform/instance/InstanceWindow.h"
#include "platform/text/CodePage.h"
#include "queue/UConfig.h"
#include "queue/UQueue.h"
#include "tests/common/FakeServices.h"
#include "tests/common/FakeTransfer.h"
#include "tests/common/TempDir.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The longest a probe posted from another thread waited for the main thread, while switched on.
class TProbe {
public:
    TProbe()
        : m_state(std::make_shared<TState>())
        , m_thread([state = m_state] { Run(state); })
    {
    }
    ~TProbe()
    {
        m_state->Quit = true;
        m_thread.join();
    }
    TProbe(const TProbe&) = delete;
    TProbe& operator=(const TProbe&) = delete;

    // Main thread.
    void Start()
    {
        m_state->StartNs = Now();
        m_state->LongestNs = 0;
        ++m_state->Generation;
        m_state->On = true;
    }
    // Main thread: the longest wait since Start, in seconds. A probe still waiting has waited since it was
    // posted.
    double Stop()
    {
        m_state->On = false;
        int64_t longest = m_state->LongestNs;
        const int64_t posted = std::max<int64_t>(m_state->PostedNs, m_state->StartNs);
        if (m_state->Waiting)
            longest = std::max(longest, Now() - posted);
        ++m_state->Generation;
        return static_cast<double>(longest) * 1e-9;
    }

private:
    struct TState {
        std::atomic<bool> Quit { false };
        std::atomic<bool> On { false };
        std::atomic<bool> Waiting { false };
        std::atomic<uint64_t> Generation { 0 };
        std::atomic<int64_t> StartNs { 0 };
        std::atomic<int64_t> PostedNs { 0 };
        std::atomic<int64_t> LongestNs { 0 };
    };

    static int64_t Now()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    }

    // The probe thread.
    static void Run(const std::shared_ptr<TState>& shared)
    {
        using namespace std::chrono_literals;
        TState& state = *shared;
        while (!state.Quit) {
            if (!state.On) {
                std::this_thread::sleep_for(1ms);
                continue;
            }
            const uint64_t generation = state.Generation;
            const int64_t posted = Now();
            state.PostedNs = posted;
            state.Waiting = true;
            // Probe thread -> main thread: records how long the probe waited.
            platform::PostToMainThread([shared, generation, posted] {
                TState& state = *shared;
                if (state.Generation == generation) {
                    const int64_t waited = Now() - posted;
                    int64_t longest = state.LongestNs;
                    while (waited > longest && !state.LongestNs.compare_exchange_weak(longest, waited)) { }
                }
                state.Waiting = false;
            });
            while (state.Waiting && !state.Quit)
                std::this_thread::sleep_for(50us);
            std::this_thread::sleep_for(1ms);
        }
    }

    std::shared_ptr<TState> m_state;
    std::thread m_thread;
};

// What a second start goes through, as the start-up does it when another instance runs: the instance found by
// its property, its main window among the thread's windows, the hand-over, then the tray icon's click and the
// window brought to the front. Times from the start: the hand-over answered, and the whole.
struct TSecondStart {
    bool Ok = false;
    double Answered = 0;
    double Whole = 0;
    int64_t AnsweredAtNs = 0; // the steady clock, the same in every process
};

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

TSecondStart SecondStart(const std::string& instanceName, std::string text)
{
    TSecondStart r;
    const auto t0 = Clock::now();
    const auto connection = platform::TInstanceConnection::FindWindowWithProp(instanceName, InstancePropValue);
    std::vector<platform::TWindowInfo> windows;
    if (!connection || !connection->EnumThreadWindows(windows))
        return r;
    HWND main = nullptr;
    for (const platform::TWindowInfo& w : windows)
        if (w.ClassName == "TMainWnd")
            main = w.Wnd;
    if (!main)
        return r;
    text.push_back('\0');
    COPYDATASTRUCT cds { 0, static_cast<DWORD>(text.size()), text.data() };
    if (!connection->SendMessage(main, WM_COPYDATA, reinterpret_cast<WPARAM>(main), reinterpret_cast<LPARAM>(&cds)))
        return r;
    r.AnsweredAtNs = NowNs();
    r.Answered = Since(t0);
    if (connection->EnumThreadWindows(windows))
        for (const platform::TWindowInfo& w : windows)
            if (w.ClassName == TKvTrayIcon::WindowClass && w.Text == TKvTrayIcon::WindowText) {
                connection->SendMessage(w.Wnd, TrayCallbackMessage, reinterpret_cast<WPARAM>(w.Wnd), WM_LBUTTONUP);
                break;
            }
    connection->SetForegroundWindow(main);
    r.Ok = true;
    r.Whole = Since(t0);
    return r;
}

// The second starts' process (the instance serves no client of its own process): for each line read, a second
// start that hands that line over; a line of figures written back for each.
int SecondStarts(const std::string& instanceName)
{
    char line[4096];
    while (std::fgets(line, sizeof line, stdin)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        const TSecondStart r = SecondStart(instanceName, text + "\r\n");
        std::printf("%d %.9f %.9f %lld\n", r.Ok ? 1 : 0, r.Answered, r.Whole, static_cast<long long>(r.AnsweredAtNs));
        std::fflush(stdout);
    }
    return 0;
}

// This program again as the second starts' process, asked through a pipe and answering through another.
class TSecondStarter {
public:
    explicit TSecondStarter(const std::string& instanceName)
    {
        int in[2];
        int out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::string self = "/proc/self/exe";
        std::string flag = "--second-starts";
        std::string name = instanceName;
        char* args[] = { self.data(), flag.data(), name.data(), nullptr };
        if (posix_spawn(&m_pid, self.c_str(), &actions, nullptr, args, environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        m_toChild = in[1];
        m_fromChild = out[0];
        fcntl(m_fromChild, F_SETFL, O_NONBLOCK);
    }
    ~TSecondStarter()
    {
        close(m_toChild);
        close(m_fromChild);
        if (m_pid > 0)
            waitpid(m_pid, nullptr, 0);
    }
    TSecondStarter(const TSecondStarter&) = delete;
    TSecondStarter& operator=(const TSecondStarter&) = delete;

    // A second start that hands this address over begins now.
    void Go(const std::string& address)
    {
        const std::string line = address + "\n";
        m_buffer.clear();
        if (write(m_toChild, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            std::fprintf(stderr, "the second starts' process is gone\n");
    }
    // Its figures once it has ended.
    std::optional<TSecondStart> Ended()
    {
        char chunk[256];
        ssize_t n;
        while ((n = read(m_fromChild, chunk, sizeof chunk)) > 0)
            m_buffer.append(chunk, static_cast<size_t>(n));
        if (m_buffer.find('\n') == std::string::npos)
            return std::nullopt;
        TSecondStart r;
        int ok = 0;
        long long at = 0;
        std::sscanf(m_buffer.c_str(), "%d %lf %lf %lld", &ok, &r.Answered, &r.Whole, &at);
        r.Ok = ok != 0;
        r.AnsweredAtNs = at;
        m_buffer.clear();
        return r;
    }

private:
    pid_t m_pid = -1;
    int m_toChild = -1;
    int m_fromChild = -1;
    std::string m_buffer;
};

struct TSized {
    int Count;
    std::unique_ptr<TQueueList> Queue;
    TVideoData* Running = nullptr;
};

// The figures of one hand-over run.
struct THandOverRun {
    double Total = 0; // from the hand-over's message until both hand-overs are taken and the list painted
    // The longest wait from the hand-over's message until the second start has ended.
    double LongestWait = 0;
    double SecondAnswered = 0;
    double SecondWhole = 0;
    bool SecondDuring = false; // the second start was answered before the first hand-over's lines were all taken
    double Answers = 0; // from the lane's release until every page has been analysed
    double AnswersLongestWait = 0;
};

class TBench {
public:
    TBench(TMainWnd& window, TFakeServices& fake, const std::string& instanceName)
        : m_window(window)
        , m_fake(fake)
        , m_secondStarter(instanceName)
    {
    }

    // Puts a queue of these in the window and under the site engine (the one shown before goes back to its
    // own), its download started and its transfer ended; the HTTP lane is held busy with a page that never
    // ends, so that every address waits in the lane as in a hand-over while a page loads.
    void Show(TSized& sized)
    {
        if (m_shown)
            std::swap(QueueList, m_shown->Queue);
        std::swap(QueueList, sized.Queue);
        m_shown = &sized;
        m_window.SiteResolver.Open(*QueueList, *AsyncManager);
        HoldLane();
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

    // The fake serves a page for every address a hand-over run gives.
    void ServePages(int count)
    {
        for (unsigned long n = 1; n <= static_cast<unsigned long>(count) + 1; ++n) {
            TFakeYouTubeVideo video;
            video.id = VideoId(n);
            video.title = "동영상 " + video.id;
            video.formats = { { 22, "http://media.test/" + video.id + "/22.mp4" },
                { 18, "http://media.test/" + video.id + "/18.mp4" } };
            m_fake.AddYouTube(video);
        }
    }

    // A hand-over of `count` addresses with a second start of one more, then their pages; -1 when it did not
    // end in time.
    double HandOver(int count, std::vector<THandOverRun>& runs, size_t lineBytes)
    {
        const unsigned long first = 1;
        const unsigned long second = first + static_cast<unsigned long>(count);
        std::string text;
        for (unsigned long n = first; n < second; ++n) {
            std::string line = WatchURL(n);
            if (line.size() + 3 < lineBytes)
                line += "&x=" + std::string(lineBytes - line.size() - 3, 'a');
            text += line + "\r\n";
        }
        text.push_back('\0');
        const size_t queued = QueueList->Items.size();
        m_fake.ClearRequests();

        THandOverRun run;
        m_probe.Start();
        const auto t0 = Clock::now();
        // As the instance window delivers it on the main thread.
        COPYDATASTRUCT cds { 0, static_cast<DWORD>(text.size()), text.data() };
        platform::SendMessageA(m_window.MainWndHandle, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
        m_secondStarter.Go(WatchURL(second));
        int64_t firstTakenNs = 0;
        std::optional<TSecondStart> secondResult;
        const auto pump = [&] {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (!firstTakenNs && QueueList->Items.size() >= queued + static_cast<size_t>(count))
                firstTakenNs = NowNs();
            if (!secondResult)
                secondResult = m_secondStarter.Ended();
        };
        // Both hand-overs taken: the second start's line comes last.
        const auto taken = [&] {
            return !m_window.HandOverPending() && QueueList->Items.size() > queued + static_cast<size_t>(count);
        };
        while (!taken() && !(secondResult && !secondResult->Ok) && Since(t0) < 60)
            pump();
        Settle();
        run.Total = Since(t0);
        // The second start goes on to bring the window to the front.
        while (!secondResult && Since(t0) < 60)
            pump();
        run.LongestWait = m_probe.Stop();
        if (!secondResult)
            secondResult = TSecondStart {};
        run.SecondAnswered = secondResult->Answered;
        run.SecondWhole = secondResult->Whole;
        run.SecondDuring = secondResult->Ok && (!firstTakenNs || secondResult->AnsweredAtNs < firstTakenNs);
        const bool inOrder = secondResult->Ok && QueueList->Items.size() == queued + static_cast<size_t>(count) + 1
            && QueueList->Items.back()->ID == VideoId(second);
        if (!inOrder)
            std::fprintf(stderr, "the hand-overs were not all taken in order: second start %s, %zu of %d added\n",
                secondResult->Ok ? "answered" : "failed", QueueList->Items.size() - queued, count + 1);

        // The pages answer, one at a time in the lane.
        const auto t1 = Clock::now();
        m_probe.Start();
        m_window.SiteResolver.GetURIRequest = nullptr;
        m_window.SiteResolver.NextContentQueue();
        const auto analysed = [&] {
            if (m_window.SiteResolver.GetURIRequest || !m_window.SiteResolver.ContentWaitList->empty())
                return false;
            for (size_t i = queued; i < QueueList->Items.size(); ++i)
                if (QueueList->Items[i]->Status != StatusReady)
                    return false;
            return true;
        };
        while (!analysed() && Since(t1) < 120)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        Settle();
        run.Answers = Since(t1);
        run.AnswersLongestWait = m_probe.Stop();
        const bool answered = analysed();
        if (!answered) {
            size_t ready = 0;
            for (size_t i = queued; i < QueueList->Items.size(); ++i)
                ready += QueueList->Items[i]->Status == StatusReady ? 1 : 0;
            std::fprintf(stderr, "the pages were not all analysed in time: %zu of %zu ready, %zu waiting in the lane\n",
                ready, QueueList->Items.size() - queued, m_window.SiteResolver.ContentWaitList->size());
        }

        Forget(first, second + 1);
        HoldLane();
        if (!inOrder || !answered)
            return -1;
        runs.push_back(run);
        return run.Total;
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
    void HoldLane()
    {
        // The pointer is only compared, never followed.
        static char busy;
        m_window.SiteResolver.GetURIRequest = reinterpret_cast<TAsyncReq*>(&busy);
    }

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
    TFakeServices& m_fake;
    TSecondStarter m_secondStarter;
    TProbe m_probe;
    TSized* m_shown = nullptr;
    // Ids from here on are the single additions'; those below are the hand-over's.
    unsigned long m_next = 100000;
};

// One figure of the hand-over runs, paired as the runs were: the warm-up runs first, then A and B in turn.
TPaired PairedFigure(
    const std::vector<THandOverRun>& a, const std::vector<THandOverRun>& b, int warm, double THandOverRun::*field)
{
    TPaired r;
    for (size_t i = static_cast<size_t>(warm); i < a.size() && i < b.size(); ++i) {
        r.A.push_back(a[i].*field);
        r.B.push_back(b[i].*field);
        r.Ratios.push_back(r.A.back() > 0 ? r.B.back() / r.A.back() : 0);
    }
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--second-starts")
        return SecondStarts(argv[2]);
    const bool handOverOnly = argc >= 2 && std::string(argv[1]) == "hand-over";
    const int lines = handOverOnly && argc >= 3 ? std::max(1, std::atoi(argv[2])) : 1000;
    const size_t lineBytes = handOverOnly && argc >= 4 ? static_cast<size_t>(std::max(0, std::atoi(argv[3]))) : 0;
    TTempDir dir;
    for (const char* name : { "config", "cache", "runtime", "downloads" })
        std::filesystem::create_directory(dir.Path() / name);
    std::filesystem::permissions(dir.Path() / "runtime", std::filesystem::perms::owner_all);
    setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
    setenv("XDG_CACHE_HOME", dir.File("cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir.File("runtime").c_str(), 1);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform says at every second start that it cannot raise the window.
    static const QtMessageHandler qtMessages
        = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& msg) {
              if (msg.startsWith(QLatin1String("This plugin does not support")))
                  return;
              if (qtMessages)
                  qtMessages(type, context, msg);
              else
                  std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, msg)));
          });
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    TQtDispatcher dispatcher;
    platform::SetMainThreadDispatcher(&dispatcher);
    TSilentPrompts prompts;
    SetPrompts(&prompts);
    // The pages come from the services' fake, reached as the proxy; each analysed page finds its target in the
    // downloads' folder and waits there for the running download.
    TFakeServices fake;
    WriteWholeFile(dir.File("vumble.ini"),
        "[NET]\nUseProxy=1\nProxyServer=127.0.0.1\nProxyPort=" + std::to_string(fake.ProxyPort())
            + "\n[OPTIONS]\nUpdateCheck=0\nSoundAfterComplete=0\nAutoClose=0\nAutoDownload=1\nDefaultFolderPath="
            + dir.File("downloads") + "/\n");
    AppConfig = new TConfig(dir.File("vumble"));
    auto window = std::make_unique<TMainWnd>();
    window->resize(900, 600);
    window->show();
    // The running instance's application window, which a second start finds by its property.
    const std::string instanceName = "ListViewBench";
    platform::TInstanceWindow applicationWindow("VumbleDownloader");
    applicationWindow.SetProp(instanceName, InstancePropValue);
    Settle();

    TSized sizes[] = { { 1000, nullptr }, { 10000, nullptr }, { 100000, nullptr }, { 0, nullptr } };
    for (TSized& s : sizes)
        s.Queue = MakeQueue(s.Count, s.Running);
    TSized& k1 = sizes[0];
    TSized& k10 = sizes[1];
    TSized& k100 = sizes[2];
    TSized& empty = sizes[3];
    TBench bench(*window, fake, instanceName);

    constexpr int Pairs = 7;
    constexpr int Warm = 1;
    PrintPairedHeader("A", "B", Pairs);
    auto on = [&](TSized& s, auto&& f) {
        return [&s, f, &bench] {
            bench.Show(s);
            return f();
        };
    };

    bench.ServePages(lines);
    std::vector<THandOverRun> emptyRuns;
    std::vector<THandOverRun> largeRuns;
    RunPaired(Pairs, on(empty, [&] { return bench.HandOver(lines, emptyRuns, lineBytes); }),
        on(k100, [&] { return bench.HandOver(lines, largeRuns, lineBytes); }), Warm);
    const std::string count = lines == 1000 ? "1,000" : std::to_string(lines);
    const auto figure
        = [&](const std::string& what, double THandOverRun::*field, double scale, const char* unit, const char* goal) {
              PrintPaired(what, PairedFigure(emptyRuns, largeRuns, Warm, field), scale, unit, goal);
          };
    figure("hand-over of " + count + ": empty / 100,000, s", &THandOverRun::Total, 1, "s", "ratio <= 1.5");
    figure("  longest wait, ms", &THandOverRun::LongestWait, 1e3, "ms", "<= 100 ms");
    figure("  second start answered, ms", &THandOverRun::SecondAnswered, 1e3, "ms", "<= 100 ms");
    figure("  second start ended, ms", &THandOverRun::SecondWhole, 1e3, "ms", "");
    figure("their pages answered, s", &THandOverRun::Answers, 1, "s", "");
    figure("  longest wait, ms", &THandOverRun::AnswersLongestWait, 1e3, "ms", "<= 100 ms");
    {
        double worst = 0;
        int during = 0;
        int runs = 0;
        for (const auto* side : { &emptyRuns, &largeRuns })
            for (size_t i = Warm; i < side->size(); ++i, ++runs) {
                const THandOverRun& r = (*side)[i];
                worst = std::max({ worst, r.LongestWait, r.SecondAnswered, r.AnswersLongestWait });
                during += r.SecondDuring ? 1 : 0;
            }
        std::printf("  worst of all runs: longest wait or answer %.1f ms; second start answered during the "
                    "hand-over in %d of %d runs\n",
            worst * 1e3, during, runs);
        std::fflush(stdout);
    }
    if (!handOverOnly) {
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
    }

    window->SiteResolver.GetURIRequest = nullptr;
    DownloadThread.reset();
    window.reset();
    QueueList.reset();
    return 0;
}
