// Media download of a 1 GiB file from a local nginx: the download component against "curl -o", run in
// turn and compared pair by pair. The component's time runs from its creation until it is gone again: the
// request, the transfer, the file closed and in place, and the completion on the main thread. curl is
// measured over the same span in two ways: its whole run less what it spends starting and ending with
// nothing to fetch (which keeps its file close in, as the component's is), and its own "time_total" (which
// leaves the close out, so that ratio errs against the component). Its CPU is taken less its start and end
// alike. Prints throughput, CPU time, resident memory growth and the rate of progress events.

#include "bench/CurlRun.h"
#include "bench/Paired.h"
#include "platform/http/IEDownload.h"
#include "platform/text/CodePage.h"
#include "tests/common/NginxServer.h"
#include "tests/common/TempDir.h"
#include "tests/common/TestDispatcher.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

struct TRun {
    double seconds = 0;
    double wall = 0; // curl: its whole run as a process
    double cpu = 0;
    double rssGrowthMiB = 0;
    double eventsPerSecond = 0;
    bool ok = false;
};

double cpuOf(const rusage& r)
{
    return r.ru_utime.tv_sec + r.ru_utime.tv_usec / 1e6 + r.ru_stime.tv_sec + r.ru_stime.tv_usec / 1e6;
}

long procStatusKiB(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::string(key).size()));
    return 0;
}

// curl as a process; its own time_total as the time, and the wall time of the whole process beside it.
TRun runCurl(const std::string& url, const std::string& out)
{
    const auto t0 = Clock::now();
    const TCurlRun c = RunCurl({ "/usr/bin/curl", "-s", "-o", out, "-w", "%{time_total}", url });
    TRun r;
    r.wall = std::chrono::duration<double>(Clock::now() - t0).count();
    r.seconds = std::atof(c.Output.c_str());
    r.cpu = c.Cpu;
    r.rssGrowthMiB = c.MaxRssKiB / 1024.0; // the whole process: curl starts from nothing
    r.ok = c.Ok && r.seconds > 0;
    return r;
}

TRun runComponent(TTestDispatcher& disp, const std::string& url, const std::string& dir)
{
    TRun r;
    std::ofstream("/proc/self/clear_refs") << "5"; // resets the peak resident size
    const long rssBefore = procStatusKiB("VmRSS:");
    int events = 0;
    HRESULT result = 1;
    bool done = false;
    rusage before {}, after {};
    ::getrusage(RUSAGE_SELF, &before);
    const auto t0 = Clock::now();
    {
        TIEDownload d;
        d.DownloadMethod = dlFile;
        d.DownloadDir = dir;
        d.OnProgress = [&](auto&&...) { ++events; };
        d.OnDownloadComplete = [&](TBSCB*, HRESULT res) {
            result = res;
            done = true;
        };
        d.Go(platform::Utf8ToWide(url), L"component.bin");
        disp.PumpUntil([&] { return done; }, std::chrono::minutes(10));
    }
    r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    ::getrusage(RUSAGE_SELF, &after);
    r.cpu = cpuOf(after) - cpuOf(before);
    r.rssGrowthMiB = (procStatusKiB("VmHWM:") - rssBefore) / 1024.0;
    r.eventsPerSecond = events / r.seconds;
    r.ok = done && result == S_OK;
    return r;
}

} // namespace

int main()
{
    constexpr uint64_t Size = 1ull << 30;
    TTempDir root, out;
    std::filesystem::create_directories(root.Path() / "files");
    {
        // Not sparse, so the server reads real pages; the page cache holds it after the first run.
        std::ofstream f(root.File("files/movie.bin"), std::ios::binary);
        std::string block(1 << 20, '\0');
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>(i * 131 + 7);
        for (uint64_t n = 0; n < Size; n += block.size())
            f.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    TNginxServer nginx(root.Path().string());
    TTestDispatcher disp;
    const std::string url = nginx.Url("/files/movie.bin");
    const std::string dir = out.Path().string() + "/";

    // What curl spends starting and ending, measured on an empty file of the same server.
    std::ofstream(root.File("files/empty.bin")).flush();
    std::vector<double> idleCpu, idleWall;
    for (int i = 0; i < 5; ++i) {
        const TRun idle = runCurl(nginx.Url("/files/empty.bin"), out.File("empty.bin"));
        idleCpu.push_back(idle.cpu);
        idleWall.push_back(idle.wall);
    }
    const double curlStartCpu = TPaired::Median(idleCpu);
    const double curlStartWall = TPaired::Median(idleWall);

    // Both sides warmed: the page cache holds the file, and each side has run once.
    runCurl(url, out.File("warm.bin"));
    std::filesystem::remove(out.File("warm.bin"));
    runComponent(disp, url, dir);
    std::filesystem::remove(out.File("component.bin"));
    constexpr int Pairs = 5;
    std::vector<double> throughputRatios, wholeRunRatios, cpuRatios, rss, events;
    bool ok = true;
    for (int round = 0; round < Pairs; ++round) {
        TRun c = runCurl(url, out.File("curl.bin"));
        std::filesystem::remove(out.File("curl.bin"));
        TRun o = runComponent(disp, url, dir);
        if (std::filesystem::file_size(out.File("component.bin")) != Size)
            o.ok = false;
        std::filesystem::remove(out.File("component.bin"));
        c.cpu = std::max(0.001, c.cpu - curlStartCpu);
        c.wall = std::max(0.001, c.wall - curlStartWall);
        std::printf("pair %d: curl %.2f s (whole run less start %.2f s) cpu %.2f s | component %.2f s cpu %.2f s rss "
                    "+%.1f MiB %.1f events/s%s\n",
            round + 1, c.seconds, c.wall, c.cpu, o.seconds, o.cpu, o.rssGrowthMiB, o.eventsPerSecond,
            c.ok && o.ok ? "" : "  (a transfer failed)");
        ok = ok && c.ok && o.ok;
        if (!c.ok || !o.ok)
            break;
        throughputRatios.push_back(c.seconds / o.seconds);
        wholeRunRatios.push_back(c.wall / o.seconds);
        cpuRatios.push_back(o.cpu / c.cpu);
        rss.push_back(o.rssGrowthMiB);
        events.push_back(o.eventsPerSecond);
    }
    std::printf(
        "\ncurl's start and end: %.3f s wall, %.3f s CPU (taken off its whole run)\n", curlStartWall, curlStartCpu);
    std::printf("%-40s %8s %8s %s\n", "1 GiB from nginx, pair by pair", "median", "min", "goal");
    std::printf("%-40s %8.2f %8.2f %s\n", "throughput, component / curl run", TPaired::Median(wholeRunRatios),
        TPaired::Min(wholeRunRatios), ">= 0.95");
    std::printf("%-40s %8.2f %8.2f %s\n", "throughput, component / curl time_total", TPaired::Median(throughputRatios),
        TPaired::Min(throughputRatios), ">= 0.95");
    std::printf("%-40s %8.2f %8.2f %s\n", "CPU time, component / curl", TPaired::Median(cpuRatios),
        TPaired::Min(cpuRatios), "<= 1.20");
    std::printf("%-40s %8.1f %8s %s\n", "resident growth, worst (MiB)", TPaired::Max(rss), "", "< 16");
    std::printf("%-40s %8.1f %8s %s\n", "progress events, worst (per s)", TPaired::Max(events), "", "<= 20");
    return ok ? 0 : 1;
}
