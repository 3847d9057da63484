// The main road on loopback, through the services' fake as proxy: from SetURI to the first progress event,
// and the CPU the program spends per downloaded GiB, against curl fetching the same watch page and media.
// The fake runs in a process of its own, so that its work is counted for neither side. Both sides run once
// before the timed rounds; then they run in turn and each figure is a ratio taken pair by pair. curl's times
// are its own ("-w", inside its process) and its CPU is taken less what it spends starting and ending.

#include "app/qt/Prompts.h"
#include "app/qt/QtDispatcher.h"
#include "app/widgets/HogeListView.h"
#include "app/window/Globals.h"
#include "app/window/MainWnd.h"
#include "bench/CurlRun.h"
#include "bench/Paired.h"
#include "net/UDownload.h"
#include "platform/dispatch/Dispatcher.h"
#include "queue/UConfig.h"
#include "queue/UQueue.h"
#include "tests/common/FakeServices.h"
#include "tests/common/TempDir.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The media size in MiB may be given as the first argument.
size_t MediaSize = size_t(512) << 20;
// Counted rounds after the warm-up; each one adds a single pair to every ratio below.
constexpr int Rounds = 3;
// Round 0 warms both sides and is not counted.
constexpr int Warm = 1;
// The one media URL behind every video's format 22; curl fetches the same URL directly through the
// proxy.
const std::string MediaURL = "http://media.test/bench/22.mp4";

// Each round gets its own id, e.g. round 2 gives "benchRound2", and the child registers one video
// per id for rounds 0 through Warm + Rounds - 1.
std::string VideoId(int round)
{
    return "benchRound" + std::to_string(round);
}

// The byte depends only on its offset, so the child fills the same media on every run; the product
// is truncated to char.
char MediaByte(size_t i)
{
    return static_cast<char>((i * 2654435761u) >> 13);
}

// The child: the fake, until the parent closes the pipe.
[[noreturn]] void RunFake(int portPipe, int stopPipe)
{
    {
        TFakeServices fake;
        TFakeMedia media;
        // The whole body is filled before the port is written, so the parent cannot start timing
        // until the media exists.
        media.bytes.resize(MediaSize);
        for (size_t i = 0; i < MediaSize; ++i)
            media.bytes[i] = MediaByte(i);
        fake.AddMedia(MediaURL, media);
        for (int round = 0; round < Warm + Rounds; ++round) {
            TFakeYouTubeVideo video;
            video.id = VideoId(round);
            video.title = "bench";
            video.formats = { { 22, MediaURL } };
            fake.AddYouTube(video);
        }
        // The port goes over the pipe as the raw bytes of an int; the parent exits with 1 unless
        // it reads exactly sizeof(int) bytes.
        const int port = fake.ProxyPort();
        (void)!::write(portPipe, &port, sizeof port);
        // Blocks until read returns at end of file, which needs every write end of the stop pipe
        // closed; main closes the child's copy before calling this.
        char c;
        (void)!::read(stopPipe, &c, 1);
    }
    // The inner block has already destroyed the fake, and _exit skips the static destructors and
    // atexit handlers the child inherited from the parent.
    _exit(0);
}

// User plus system time in seconds, e.g. 1 s 500000 us user and 250000 us system gives 1.75.
double CpuSeconds(const rusage& r)
{
    return r.ru_utime.tv_sec + r.ru_utime.tv_usec / 1e6 + r.ru_stime.tv_sec + r.ru_stime.tv_usec / 1e6;
}

// Answers every dialog with cancel or no value, so no round blocks on input, and prints message
// text to stderr so a failed round shows why.
class TSilentPrompts final : public TPrompts {
public:
    int MessageDlg(const std::string& Msg, TMsgDlgType, TMsgDlgButtons) override
    {
        std::fprintf(stderr, "message: %s\n", Msg.c_str());
        return mrCancel;
    }
    void ShowMessage(const std::string&) override { }
    std::optional<std::string> SaveFileDialog(const TSaveDialogOptions&) override { return std::nullopt; }
    std::optional<std::string> BrowseForFolder(const std::string&, const std::string&) override { return std::nullopt; }
    std::optional<TColor> ChooseColor(TColor) override { return std::nullopt; }
    void MessageBeep(uint32_t) override { }
};

// Passes the download events on to the window and notes when the transfer began and first reported bytes.
class TTimedEvents final : public TDownloadEvents {
public:
    // The window must outlive any event passed through here.
    explicit TTimedEvents(TMainWnd& window)
        : m_window(window)
    {
    }
    // Overwritten by each transaction start, so it holds the latest round's value.
    Clock::time_point Began;
    Clock::time_point FirstBytes;
    bool SawBytes = false;

    HRESULT IEDownloadBeginningTransaction(TBSCB* Sender, const std::wstring& szURL, const std::wstring& szHeaders,
        DWORD dwReserved, std::wstring& szAdditionalHeaders) override
    {
        Began = Clock::now();
        return m_window.IEDownloadBeginningTransaction(Sender, szURL, szHeaders, dwReserved, szAdditionalHeaders);
    }
    void IEDownloadProgress(TBSCB* Sender, uint64_t ulProgress, uint64_t ulProgressMax, DWORD ulStatusCode,
        const std::wstring& szStatusText, const std::string& Downloaded, const std::string& ElapsedTime,
        const std::string& Speed, const std::string& RemainingTime, const std::string& Status) override
    {
        // Only the first nonzero progress since SawBytes was last cleared sets FirstBytes;
        // progress of zero bytes is passed on without counting.
        if (ulProgress != 0 && !SawBytes) {
            SawBytes = true;
            FirstBytes = Clock::now();
        }
        m_window.IEDownloadProgress(Sender, ulProgress, ulProgressMax, ulStatusCode, szStatusText, Downloaded,
            ElapsedTime, Speed, RemainingTime, Status);
    }
    void IEDownloadDownloadComplete(TBSCB* Sender, HRESULT Result) override
    {
        m_window.IEDownloadDownloadComplete(Sender, Result);
    }
    void Log(const std::string& Msg) override { m_window.Log(Msg); }

private:
    TMainWnd& m_window;
};

} // namespace

int main(int argc, char** argv)
{
    // Turns the argument from MiB into bytes, e.g. 64 becomes 64 << 20 = 67108864; zero, a
    // negative or a non-number keeps the 512 MiB default. This runs before the fork, so the child
    // builds media of the same size the parent checks for.
    if (argc > 1 && std::atoi(argv[1]) > 0)
        MediaSize = static_cast<size_t>(std::atoi(argv[1])) << 20;
    int portPipe[2];
    int stopPipe[2];
    if (::pipe(portPipe) != 0 || ::pipe(stopPipe) != 0)
        return 1;
    const pid_t fakePid = ::fork();
    if (fakePid == 0) {
        ::close(stopPipe[1]);
        RunFake(portPipe[1], stopPipe[0]);
    }
    ::close(stopPipe[0]);
    int port = 0;
    // Blocks until the child has built the media and the proxy listens.
    if (::read(portPipe[0], &port, sizeof port) != sizeof port)
        return 1;

    // The XDG variables point config, cache and runtime into this temporary tree, and the runtime
    // directory is limited to its owner.
    TTempDir dir;
    for (const char* name : { "config", "cache", "runtime", "downloads" })
        std::filesystem::create_directory(dir.Path() / name);
    std::filesystem::permissions(dir.Path() / "runtime", std::filesystem::perms::owner_all);
    setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
    setenv("XDG_CACHE_HOME", dir.File("cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir.File("runtime").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string downloads = dir.File("downloads") + "/";
    const std::string proxy = "http://127.0.0.1:" + std::to_string(port);

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    TQtDispatcher dispatcher;
    platform::SetMainThreadDispatcher(&dispatcher);
    TSilentPrompts prompts;
    SetPrompts(&prompts);

    // Proxy set to the fake and AutoDownload on, so SetURI alone starts the download; the
    // completion sound and update check are off so nothing else runs during a round.
    WriteWholeFile(dir.File("vumble.ini"),
        "[NET]\nUseProxy=1\nProxyServer=127.0.0.1\nProxyPort=" + std::to_string(port)
            + "\n[OPTIONS]\nAutoDownload=1\nSoundAfterComplete=0\nUpdateCheck=0\nDefaultFolderPath=" + downloads
            + "\n");
    AppConfig = new TConfig(dir.File("vumble"));
    auto window = std::make_unique<TMainWnd>();
    TTimedEvents timed(*window);
    // The timing wrapper replaces the event sink before any download can start.
    DownloadEvents = &timed;

    // Wakes the waits below now and then; they block for events otherwise and so cost no CPU.
    QTimer wake;
    wake.start(100);
    // What curl spends starting and ending, on a page the fake does not know.
    std::vector<double> idle;
    // Five fetches of a URL the fake does not know; their median CPU is what is subtracted from
    // each curl media run.
    for (int i = 0; i < 5; ++i)
        idle.push_back(
            RunCurl({ "/usr/bin/curl", "-s", "-x", proxy, "-o", "/dev/null", "http://media.test/none" }).Cpu);
    const double curlStartCpu = TPaired::Median(idle);

    std::vector<double> ourBegin, firstRatio, cpuRatio, throughputRatio;
    int rounds = 0;
    for (int round = 0; round < Warm + Rounds; ++round) {
        const std::string id = VideoId(round);
        const std::string page = "http://www.youtube.com/watch?v=" + id;
        rusage u0 {};
        // RUSAGE_SELF covers only this process, neither the fake nor the curl children.
        getrusage(RUSAGE_SELF, &u0);
        const auto t0 = Clock::now();
        window->SiteResolver.SetURI(page);
        timed.SawBytes = false;
        // Stops once the entry is missing, complete or failed, or after two minutes; the checks
        // after the loop tell these cases apart.
        for (;;) {
            const TVideoData* v = QueueList->FindByID(id);
            if (!v || v->Status == StatusComplete || v->Status == StatusFailed)
                break;
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (Clock::now() - t0 > std::chrono::minutes(2))
                break;
        }
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        rusage u1 {};
        getrusage(RUSAGE_SELF, &u1);
        const TVideoData* v = QueueList->FindByID(id);
        const std::string file = downloads + "bench.mp4";
        // A round counts only if the entry completed, at least one nonzero progress arrived and
        // the file has exactly MediaSize bytes.
        const bool ok
            = v && v->Status == StatusComplete && timed.SawBytes && std::filesystem::file_size(file) == MediaSize;
        if (!ok) {
            std::fprintf(stderr, "round %d: the program's download failed\n", round);
            break;
        }
        const double begin = std::chrono::duration<double, std::milli>(timed.Began - t0).count();
        const double first = std::chrono::duration<double, std::milli>(timed.FirstBytes - t0).count();
        // Scales CPU to one GiB, e.g. 2 s for 512 MiB gives 2 * 2^30 / 2^29 = 4 s/GiB.
        const double cpu = (CpuSeconds(u1) - CpuSeconds(u0)) * double(1 << 30) / MediaSize;
        // The queue timer lets the finished download go, as between two downloads of a user.
        while (DownloadThread)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // The view is handed the emptied list too, and the file is removed so the size check after
        // curl measures curl's own bytes at the same path.
        QueueList->Items.clear();
        window->ListView->SetDataList(QueueList->Items);
        std::filesystem::remove(file);

        // Same two steps as the program, page then media, each writing its timings with -w.
        const TCurlRun pageRun
            = RunCurl({ "/usr/bin/curl", "-s", "-x", proxy, "-o", "/dev/null", "-w", "%{time_total}", page });
        const TCurlRun media = RunCurl(
            { "/usr/bin/curl", "-s", "-x", proxy, "-o", file, "-w", "%{time_starttransfer} %{time_total}", MediaURL });
        if (!pageRun.Ok || !media.Ok || std::filesystem::file_size(file) != MediaSize) {
            std::fprintf(stderr, "round %d: curl failed\n", round);
            break;
        }
        std::filesystem::remove(file);
        const double curlPage = std::atof(pageRun.Output.c_str());
        char* rest = nullptr;
        // The media output holds two numbers separated by a space, e.g. "0.012 1.850"; rest is
        // left at the space, which the second strtod skips.
        const double curlStart = std::strtod(media.Output.c_str(), &rest);
        const double curlMedia = std::strtod(rest, nullptr);
        // Page total plus media time to first byte, in ms: 0.004 s and 0.002 s give 6 ms.
        const double curlFirst = (curlPage + curlStart) * 1000;
        const double curlWall = curlPage + curlMedia;
        // The floor of 1 ms keeps a media run cheaper than the idle median from giving zero or a
        // negative divisor.
        const double curlCpu = std::max(0.001, media.Cpu - curlStartCpu) * double(1 << 30) / MediaSize;
        std::printf("round %d%s: program %.1f ms to first bytes, %.2f s, %.3f s CPU/GiB | curl %.1f ms, %.2f s, "
                    "%.3f s CPU/GiB\n",
            round, round < Warm ? " (warm-up)" : "", first, wall, cpu, curlFirst, curlWall, curlCpu);
        // Warm-up rounds are printed but add nothing to the ratios.
        if (round < Warm)
            continue;
        ++rounds;
        ourBegin.push_back(begin);
        // Above 1 the program is slower or costlier; the throughput ratio is inverted, so wall 2.0
        // s against curl's 1.6 s gives 0.8.
        firstRatio.push_back(first / curlFirst);
        cpuRatio.push_back(cpu / curlCpu);
        throughputRatio.push_back(curlWall / wall);
    }
    // The window goes before AppConfig and while the QApplication still exists.
    window.reset();
    delete AppConfig;
    AppConfig = nullptr;
    ::close(stopPipe[1]);
    int status = 0;
    ::waitpid(fakePid, &status, 0);

    // rounds is below Rounds when a round broke out of the loop early.
    std::printf("\n%d pairs, media %zu MiB; curl's start and end, %.3f s CPU, taken off its figures\n", rounds,
        MediaSize >> 20, curlStartCpu);
    std::printf("%-52s %8s %8s\n", "", "median", "min");
    std::printf(
        "%-52s %8.1f %8.1f\n", "SetURI to the transfer's start, ms", TPaired::Median(ourBegin), TPaired::Min(ourBegin));
    std::printf("%-52s %8.2f %8.2f\n", "SetURI to first bytes / curl page + TTFB", TPaired::Median(firstRatio),
        TPaired::Min(firstRatio));
    std::printf("%-52s %8.2f %8.2f\n", "CPU seconds per GiB, program / curl", TPaired::Median(cpuRatio),
        TPaired::Min(cpuRatio));
    std::printf("%-52s %8.2f %8.2f\n", "throughput, program / curl (page and media)", TPaired::Median(throughputRatio),
        TPaired::Min(throughputRatio));
    return 0;
}
