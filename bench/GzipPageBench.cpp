// A 20 MB gzip-encoded page through TAsyncReq against "curl --compressed", both decoding it.

#include "net/UAsync.h"
#include "tests/common/TestDispatcher.h"
#include "tests/common/TestHttpServer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double runCurl(const std::string& url)
{
    const std::vector<std::string> argv = { "/usr/bin/curl", "-s", "--compressed", "-o", "/dev/null", url };
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto t0 = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? std::chrono::duration<double>(Clock::now() - t0).count()
                                                         : -1;
}

double runRequest(TTestDispatcher& disp, TAsyncManager& manager, const std::string& url, size_t expected)
{
    bool done = false;
    size_t got = 0;
    const auto t0 = Clock::now();
    manager.Request(
        url, "",
        [&](TAsyncReq* r) {
            got = r->Content.size();
            done = true;
        },
        {}, 0, 0, amGet);
    disp.PumpUntil([&] { return done; }, std::chrono::minutes(2));
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    return done && got == expected ? s : -1;
}

} // namespace

int main()
{
    std::string page;
    page.reserve(21 << 20);
    for (uint64_t i = 0; page.size() < 20'000'000; ++i)
        page += "<tr><td class=\"title\">동영상 " + std::to_string(i) + "</td><td>" + std::to_string(i * 7919 % 100003)
            + "</td></tr>\n";
    const std::string gz = GzipBytes(page);
    // The page is compressed once, so the server's time is the same for both clients.
    TTestHttpServer server([&gz](const TTestRequest&, TTestConnection& c) {
        c.Reply(200, "OK", gz, { "Content-Type: text/html", "Content-Encoding: gzip" });
    });
    TTestDispatcher disp;
    TAsyncManager manager;
    const std::string url = server.Url("/static/page.html");

    runCurl(url);
    std::vector<double> curls, ours;
    for (int round = 0; round < 11; ++round) {
        const double c = runCurl(url);
        const double o = runRequest(disp, manager, url, page.size());
        std::printf("round %2d: curl --compressed %.3f s | TAsyncReq %.3f s\n", round + 1, c, o);
        if (c < 0 || o < 0) {
            std::printf("a transfer failed\n");
            return 1;
        }
        curls.push_back(c);
        ours.push_back(o);
    }
    std::sort(curls.begin(), curls.end());
    std::sort(ours.begin(), ours.end());
    const double c = curls[curls.size() / 2], o = ours[ours.size() / 2];
    std::printf("\n%-34s %10s %10s %8s %s\n", "20 MB gzip page (median of 11)", "curl", "TAsyncReq", "ratio", "goal");
    std::printf("%-34s %10.3f %10.3f %8.2f %s\n", "time (s)", c, o, o / c, "<= 1.25");
    std::printf("%-34s %10zu %10s\n", "compressed bytes", gz.size(), "");
    return 0;
}
