// A 20 MB gzip-encoded page through TAsyncReq against "curl --compressed", both decoding it, run in turn and
// compared pair by pair: curl's own transfer time (its "time_total", without the start of its process)
// against the request's, from its start to its completion on the main thread. Goal: ratio at most 1.25.

#include "bench/CurlRun.h"
#include "bench/Paired.h"
#include "net/UAsync.h"
#include "tests/common/TestDispatcher.h"
#include "tests/common/TestHttpServer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double runCurl(const std::string& url)
{
    const TCurlRun c
        = RunCurl({ "/usr/bin/curl", "-s", "--compressed", "-o", "/dev/null", "-w", "%{time_total}", url });
    return c.Ok ? std::atof(c.Output.c_str()) : -1;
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

    constexpr int Pairs = 11;
    const TPaired r = RunPaired(
        Pairs, [&] { return runCurl(url); }, [&] { return runRequest(disp, manager, url, page.size()); });
    if (static_cast<int>(r.Ratios.size()) < Pairs) {
        std::printf("a transfer failed\n");
        return 1;
    }
    for (size_t i = 0; i < r.Ratios.size(); ++i)
        std::printf("pair %2zu: curl --compressed %.3f s | TAsyncReq %.3f s | ratio %.2f\n", i + 1, r.A[i], r.B[i],
            r.Ratios[i]);
    std::printf("\n20 MB gzip page, %zu compressed bytes\n", gz.size());
    PrintPairedHeader("curl", "TAsyncReq", Pairs);
    PrintPaired("time", r, 1, "s", "ratio <= 1.25");
    return 0;
}
