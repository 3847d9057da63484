// The log panel with one-line messages of 100 KB, 1 MB and 10 MB (a minified page, as the analysis logs a
// page whose title pattern gives up). A message that long is laid out on a worker thread; the main thread
// only hands it over and, turns of the event loop later, takes the text laid out. For each size:
// - the main thread's time in the Add of the message and in the Add of the next one (goal: each under 1 s);
// - the time until the text is shown: from the Add until the panel has taken it and painted it;
// - the longest the main thread kept other work waiting meanwhile: a no-op is posted again as soon as the last
//   one ran, and the longest time one waited is kept.
// Sizes are compared in pairs on the time until shown (1 MB against 100 KB, 10 MB against 1 MB), so the ratio
// shows how the work grows with the size: about 10 is linear, goal at most 12.
// The message alone, with nothing after it, is shown whole: to show it the panel lays it out on the main
// thread, which the longest wait then shows. For scale, the time until shown is set against one bare layout
// pass of the text at the panel's width.
// Then the steady state: 100,000 short messages, time per message and the panel's size after 10,000 and
// after 100,000 (the panel keeps fewer than 256 displayed lines, so both stay flat).
//
// Usage: LogBench [largest size in KB, default 10000]

#include "app/qt/QtDispatcher.h"
#include "app/widgets/LogMemo.h"
#include "bench/Paired.h"
#include "platform/dispatch/Dispatcher.h"

#include <QApplication>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

std::string MinifiedPage(size_t bytes)
{
    std::string page;
    page.reserve(bytes + 128);
    for (int i = 0; page.size() < bytes; ++i)
        page += "<div class=\"c" + std::to_string(i % 97) + "\"><a href=\"/watch?v=" + std::to_string(i * 7919)
            + "\">동영상 " + std::to_string(i) + "</a></div>";
    page.resize(bytes);
    // Whole characters only: the cut may fall inside a Korean one.
    while (!page.empty() && (static_cast<unsigned char>(page.back()) & 0xC0) == 0x80)
        page.pop_back();
    if (!page.empty() && static_cast<unsigned char>(page.back()) >= 0xC0)
        page.pop_back();
    return page;
}

// A panel as a session leaves it: 200 lines of the lanes' messages.
void Prefill(TLogMemo& memo)
{
    memo.clear();
    for (int i = 0; i < 200; ++i)
        memo.Add("내용 받기 시작 http://www.youtube.com/watch?v=" + std::to_string(1000000 + i));
    QApplication::processEvents();
}

// Runs the event loop until the panel has caught up and painted. A no-op always waits in the queue (each
// posts the next when it runs), so whatever holds the main thread up delays one; returns the longest delay.
double PumpWatching(TLogMemo& memo)
{
    double longest = 0;
    bool watching = true;
    int queued = 0;
    std::function<void()> post = [&] {
        const auto posted = Clock::now();
        ++queued;
        QMetaObject::invokeMethod(
            qApp,
            [&, posted] {
                --queued;
                longest = std::max(longest, Since(posted));
                if (watching)
                    post();
            },
            Qt::QueuedConnection);
    };
    post();
    while (memo.Pending())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    memo.viewport()->repaint();
    // The no-op that waited behind the last of it.
    watching = false;
    while (queued > 0)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return longest;
}

struct THugeRun {
    double Add = 0;
    double Next = 0;
    double Shown = 0;
    double LongestWait = 0;
};

// With `alone`, the next message comes once the message is shown; otherwise right behind it.
THugeRun AddHuge(TLogMemo& memo, const std::string& message, bool alone = false)
{
    Prefill(memo);
    THugeRun r;
    const auto t0 = Clock::now();
    memo.Add(message);
    r.Add = Since(t0);
    if (!alone) {
        const auto t1 = Clock::now();
        memo.Add("next");
        r.Next = Since(t1);
    }
    r.LongestWait = PumpWatching(memo);
    r.Shown = Since(t0);
    if (alone) {
        const auto t1 = Clock::now();
        memo.Add("next");
        r.Next = Since(t1);
        r.LongestWait = std::max(r.LongestWait, PumpWatching(memo));
    }
    return r;
}

void PrintRuns(const std::string& what, const std::vector<THugeRun>& runs, const char* goal)
{
    std::vector<double> adds, nexts, shown, waits;
    for (const THugeRun& r : runs) {
        adds.push_back(r.Add);
        nexts.push_back(r.Next);
        shown.push_back(r.Shown);
        waits.push_back(r.LongestWait);
    }
    std::printf("  %s: Add %.3f s (max %.3f), next Add %.3f s (max %.3f), shown after %.3f s, longest wait %.3f s "
                "(max %.3f)%s\n",
        what.c_str(), TPaired::Median(adds), TPaired::Max(adds), TPaired::Median(nexts), TPaired::Max(nexts),
        TPaired::Median(shown), TPaired::Median(waits), TPaired::Max(waits), goal);
    std::fflush(stdout);
}

// One layout pass of the text at the panel's width, as the panel makes it when it shows the message.
double LayOut(const TLogMemo& memo, const QString& text)
{
    const auto t0 = Clock::now();
    QTextLayout layout(text, memo.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    const qreal width = memo.viewport()->width() - 2 * memo.document()->documentMargin();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
        line.setLineWidth(width);
    layout.endLayout();
    return Since(t0);
}

long HeapInUseKiB()
{
    return static_cast<long>(mallinfo2().uordblks / 1024);
}

struct TSteady {
    double Seconds;
    long Characters;
    int Lines;
    long HeapKiB;
};

TSteady RunSteady(TLogMemo& memo, int from, int to)
{
    const auto start = Clock::now();
    for (int i = from; i < to; ++i)
        memo.Add("내용 받기 시작 http://www.nicovideo.jp/watch/sm" + std::to_string(i)
            + (i % 10 == 0 ? std::string(300, 'x') : std::string()));
    const double took = Since(start);
    QApplication::processEvents();
    return { took, memo.document()->characterCount(), memo.LineCount(), HeapInUseKiB() };
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const size_t largestKB = argc > 1 && std::atoi(argv[1]) > 0 ? static_cast<size_t>(std::atoi(argv[1])) : 10000;
    // The worker hands the laid-out text back through the dispatcher.
    TQtDispatcher dispatcher;
    platform::SetMainThreadDispatcher(&dispatcher);
    QApplication app(argc, argv);
    TLogMemo memo;
    memo.resize(600, 200);
    memo.show();
    QApplication::processEvents();

    struct TStep {
        size_t SmallKB, LargeKB;
        int Pairs;
    };
    std::printf("one-line messages (panel 600 x 200), each followed at once by a short one; medians\n");
    PrintPairedHeader("A", "B", 5);
    for (const TStep step : { TStep { 100, 1000, 5 }, TStep { 1000, 10000, 5 } }) {
        if (step.LargeKB > largestKB)
            break;
        const std::string small = MinifiedPage(step.SmallKB * 1000);
        const std::string large = MinifiedPage(step.LargeKB * 1000);
        std::vector<THugeRun> smallRuns, largeRuns;
        const TPaired shown = RunPaired(
            step.Pairs,
            [&] {
                smallRuns.push_back(AddHuge(memo, small));
                return smallRuns.back().Shown;
            },
            [&] {
                largeRuns.push_back(AddHuge(memo, large));
                return largeRuns.back().Shown;
            });
        // The warm-up's figures are not the pairs'.
        smallRuns.erase(smallRuns.begin());
        largeRuns.erase(largeRuns.begin());
        const std::string label
            = std::to_string(step.LargeKB) + " KB against " + std::to_string(step.SmallKB) + " KB: until shown, s";
        PrintPaired(label, shown, 1, "s", step.LargeKB == 10000 ? "ratio <= 12" : "about 10");
        if (step.SmallKB == 100)
            PrintRuns(std::to_string(step.SmallKB) + " KB", smallRuns, "");
        PrintRuns(std::to_string(step.LargeKB) + " KB", largeRuns,
            step.LargeKB == 10000 ? "  goal: Add and next Add each under 1 s" : "");
    }

    {
        const size_t floorKB = std::min<size_t>(largestKB, 10000);
        const std::string message = MinifiedPage(floorKB * 1000);
        std::vector<THugeRun> alone;
        for (int i = 0; i < 3; ++i)
            alone.push_back(AddHuge(memo, message, true));
        std::printf("\nthe message alone, shown whole before the next one comes\n");
        PrintRuns(std::to_string(floorKB) + " KB", alone, "  (the panel lays the whole line out to show it)");

        const QString shown = TLogMemo::DisplayText(message);
        const TPaired floor = RunPaired(
            3, [&] { return LayOut(memo, shown); }, [&] { return AddHuge(memo, message).Shown; });
        PrintPairedHeader("layout", "shown", 3);
        PrintPaired("until shown, " + std::to_string(floorKB) + " KB / one layout pass, s", floor, 1, "s", "for scale");
        // What the panel holds on to once the line has gone.
        memo.clear();
        const long empty = HeapInUseKiB();
        AddHuge(memo, message);
        for (int i = 0; i < 1000; ++i)
            memo.Add("내용 받기 시작 http://www.youtube.com/watch?v=" + std::to_string(i));
        std::printf(
            "heap in use after that line and 1,000 short messages: %ld KiB more than empty\n", HeapInUseKiB() - empty);
    }

    memo.clear();
    const TSteady first = RunSteady(memo, 0, 10000);
    const TSteady all = RunSteady(memo, 10000, 100000);
    std::printf("\nshort messages %14s %14s %8s\n", "10,000", "100,000", "ratio");
    std::printf("%-26s %11.1f us %11.1f us %8.2f\n", "time per message", first.Seconds / 10000 * 1e6,
        all.Seconds / 90000 * 1e6, (all.Seconds / 90000) / (first.Seconds / 10000));
    std::printf("%-26s %14ld %14ld %8.2f\n", "characters in the panel", first.Characters, all.Characters,
        double(all.Characters) / first.Characters);
    std::printf("%-26s %14d %14d\n", "displayed lines", first.Lines, all.Lines);
    std::printf("%-26s %10ld KiB %10ld KiB %8.2f\n", "heap in use", first.HeapKiB, all.HeapKiB,
        double(all.HeapKiB) / double(first.HeapKiB));
    return 0;
}
