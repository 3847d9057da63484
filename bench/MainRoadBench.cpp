// The main road on loopback, through the services' fake as proxy: from SetURI to the first progress event,
// and the CPU the program spends per downloaded GiB, against curl fetching the same watch page and media.
// The fake runs in a process of its own, so that its work is counted for neither side.

#include "app/Globals.h"
#include "app/HogeListView.h"
#include "app/MainWnd.h"
#include "app/Prompts.h"
#include "app/QtDispatcher.h"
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

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The media size in MiB may be given as the first argument.
size_t MediaSize = size_t(512) << 20;
constexpr int Rounds = 3;
const std::string MediaURL = "http://media.test/bench/22.mp4";

std::string VideoId(int round)
{
    return "benchRound" + std::to_string(round);
}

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
        media.bytes.resize(MediaSize);
        for (size_t i = 0; i < MediaSize; ++i)
            media.bytes[i] = MediaByte(i);
        fake.AddMedia(MediaURL, media);
        for (int round = 0; round < Rounds; ++round) {
            TFakeYouTubeVideo video;
            video.id = VideoId(round);
            video.title = "bench";
            video.formats = { { 22, MediaURL } };
            fake.AddYouTube(video);
        }
        const int port = fake.ProxyPort();
        (void)!::write(portPipe, &port, sizeof port);
        char c;
        (void)!::read(stopPipe, &c, 1);
    }
    _exit(0);
}

double CpuSeconds(const rusage& r)
{
    return r.ru_utime.tv_sec + r.ru_utime.tv_usec / 1e6 + r.ru_stime.tv_sec + r.ru_stime.tv_usec / 1e6;
}

struct TCurl {
    double Wall = -1;
    double Cpu = 0;
    std::string Output;
};

TCurl RunCurl(const std::vector<std::string>& argv)
{
    TCurl r;
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0)
        return r;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const auto t0 = Clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        return r;
    }
    char buf[256];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        r.Output.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        r.Wall = std::chrono::duration<double>(Clock::now() - t0).count();
        r.Cpu = CpuSeconds(usage);
    }
    return r;
}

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
    explicit TTimedEvents(TMainWnd& window)
        : m_window(window)
    {
    }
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

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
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
    if (::read(portPipe[0], &port, sizeof port) != sizeof port)
        return 1;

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

    WriteWholeFile(dir.File("vumble.ini"),
        "[NET]\nUseProxy=1\nProxyServer=127.0.0.1\nProxyPort=" + std::to_string(port)
            + "\n[OPTIONS]\nAutoDownload=1\nSoundAfterComplete=0\nUpdateCheck=0\nDefaultFolderPath=" + downloads
            + "\n");
    AppConfig = new TConfig(dir.File("vumble"));
    auto window = std::make_unique<TMainWnd>();
    TTimedEvents timed(*window);
    DownloadEvents = &timed;

    // Wakes the waits below now and then; they block for events otherwise and so cost no CPU.
    QTimer wake;
    wake.start(100);
    std::vector<double> ourBegin, ourFirst, ourCpu, ourWall, curlFirst, curlCpu, curlWall;
    for (int round = 0; round < Rounds; ++round) {
        const std::string id = VideoId(round);
        const std::string page = "http://www.youtube.com/watch?v=" + id;
        rusage u0 {};
        getrusage(RUSAGE_SELF, &u0);
        const auto t0 = Clock::now();
        window->SetURI(page);
        timed.SawBytes = false;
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
        const bool ok
            = v && v->Status == StatusComplete && timed.SawBytes && std::filesystem::file_size(file) == MediaSize;
        if (!ok) {
            std::fprintf(stderr, "round %d: the program's download failed\n", round);
            break;
        }
        ourBegin.push_back(std::chrono::duration<double, std::milli>(timed.Began - t0).count());
        ourFirst.push_back(std::chrono::duration<double, std::milli>(timed.FirstBytes - t0).count());
        ourWall.push_back(wall);
        ourCpu.push_back((CpuSeconds(u1) - CpuSeconds(u0)) * double(1 << 30) / MediaSize);
        // The queue timer lets the finished download go, as between two downloads of a user.
        while (DownloadThread)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QueueList->Items.clear();
        window->ListView->SetDataList(QueueList->Items);
        std::filesystem::remove(file);

        const TCurl pageRun = RunCurl({ "/usr/bin/curl", "-s", "-x", proxy, "-o", "/dev/null", page });
        const TCurl media
            = RunCurl({ "/usr/bin/curl", "-s", "-x", proxy, "-o", file, "-w", "%{time_starttransfer}", MediaURL });
        if (pageRun.Wall < 0 || media.Wall < 0 || std::filesystem::file_size(file) != MediaSize) {
            std::fprintf(stderr, "round %d: curl failed\n", round);
            break;
        }
        curlFirst.push_back((pageRun.Wall + std::atof(media.Output.c_str())) * 1000);
        curlWall.push_back(pageRun.Wall + media.Wall);
        curlCpu.push_back(media.Cpu * double(1 << 30) / MediaSize);
        std::filesystem::remove(file);
    }
    window.reset();
    delete AppConfig;
    AppConfig = nullptr;
    ::close(stopPipe[1]);
    int status = 0;
    ::waitpid(fakePid, &status, 0);

    std::printf("%d rounds, media %zu MiB, medians\n", static_cast<int>(ourWall.size()), MediaSize >> 20);
    std::printf("%-44s %12s %12s %8s\n", "", "program", "curl", "ratio");
    std::printf("%-44s %12.1f\n", "SetURI to the transfer's start, ms", Median(ourBegin));
    const double f = Median(ourFirst), cf = Median(curlFirst);
    std::printf("%-44s %12.1f %12.1f %8.2f\n", "SetURI to first progress (curl: page + TTFB), ms", f, cf, f / cf);
    const double c = Median(ourCpu), cc = Median(curlCpu);
    std::printf("%-44s %12.3f %12.3f %8.2f\n", "CPU seconds per GiB downloaded", c, cc, c / cc);
    const double w = Median(ourWall), cw = Median(curlWall);
    std::printf(
        "%-44s %12.0f %12.0f %8.2f\n", "throughput, MiB/s", (MediaSize >> 20) / w, (MediaSize >> 20) / cw, cw / w);
    return 0;
}
