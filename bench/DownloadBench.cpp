// Media download of a 1 GiB file from a local nginx: the download component against "curl -o".
// Prints throughput, CPU time, resident memory growth and the rate of progress events, side by side.

#include "platform/http/IEDownload.h"
#include "platform/text/CodePage.h"
#include "tests/common/NginxServer.h"
#include "tests/common/TempDir.h"
#include "tests/common/TestDispatcher.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct TRun {
    double seconds = 0;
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

TRun runCurl(const std::string& url, const std::string& out)
{
    TRun r;
    const std::vector<std::string> argv = { "/usr/bin/curl", "-s", "-o", out, url };
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto t0 = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return r;
    int status = 0;
    rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    r.cpu = cpuOf(usage);
    r.rssGrowthMiB = usage.ru_maxrss / 1024.0; // the whole process: curl starts from nothing
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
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

    runCurl(url, out.File("warm.bin")); // page cache
    std::filesystem::remove(out.File("warm.bin"));
    std::vector<TRun> curls, ours;
    bool ok = true;
    for (int round = 0; round < 5; ++round) {
        TRun c = runCurl(url, out.File("curl.bin"));
        std::filesystem::remove(out.File("curl.bin"));
        TRun o = runComponent(disp, url, dir);
        if (std::filesystem::file_size(out.File("component.bin")) != Size)
            o.ok = false;
        std::filesystem::remove(out.File("component.bin"));
        std::printf("round %d: curl %.2f s cpu %.2f s | component %.2f s cpu %.2f s rss +%.1f MiB %.1f events/s%s\n",
            round + 1, c.seconds, c.cpu, o.seconds, o.cpu, o.rssGrowthMiB, o.eventsPerSecond,
            c.ok && o.ok ? "" : "  (a transfer failed)");
        ok = ok && c.ok && o.ok;
        curls.push_back(c);
        ours.push_back(o);
    }
    auto median = [](std::vector<TRun> runs, double TRun::*field) {
        std::sort(runs.begin(), runs.end(), [&](const TRun& a, const TRun& b) { return a.*field < b.*field; });
        return runs[runs.size() / 2].*field;
    };
    auto worst = [](const std::vector<TRun>& runs, double TRun::*field) {
        double w = 0;
        for (const auto& r : runs)
            w = std::max(w, r.*field);
        return w;
    };
    const double curlTime = median(curls, &TRun::seconds), ourTime = median(ours, &TRun::seconds);
    const double curlCpu = median(curls, &TRun::cpu), ourCpu = median(ours, &TRun::cpu);
    const double mib = Size / (1024.0 * 1024);
    std::printf(
        "\n%-32s %12s %12s %8s %s\n", "1 GiB from nginx (median of 5)", "curl -o", "TIEDownload", "ratio", "goal");
    std::printf("%-32s %12.0f %12.0f %8.2f %s\n", "throughput (MiB/s)", mib / curlTime, mib / ourTime,
        curlTime / ourTime, ">= 0.95");
    std::printf("%-32s %12.2f %12.2f %8.2f %s\n", "CPU time (s)", curlCpu, ourCpu, ourCpu / curlCpu, "<= 1.20");
    std::printf("%-32s %12s %12.1f %8s %s\n", "resident growth, worst (MiB)", "-", worst(ours, &TRun::rssGrowthMiB), "",
        "< 16");
    std::printf("%-32s %12s %12.1f %8s %s\n", "progress events, worst (per s)", "-",
        worst(ours, &TRun::eventsPerSecond), "", "<= 20");
    return ok ? 0 : 1;
}
