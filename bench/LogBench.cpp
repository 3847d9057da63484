// The log panel with one-line messages of 100 KB, 1 MB and 10 MB (a minified page, as the analysis logs a
// page whose title pattern gives up): the Add of the message and the Add of the next one, which trims the
// panel back under 256 displayed lines. Sizes are compared in pairs (1 MB against 100 KB, 10 MB against
// 1 MB), so the ratio shows how the time grows with the size: about 10 is linear.
// Goals: each Add of the 10 MB case under 1 s; 10 MB / 1 MB at most 12. For scale, the largest message's
// Add is also set against one bare layout pass of its text at the panel's width, which any box that shows
// the whole message wrapped has to make.
// Then the steady state: 100,000 short messages, time per message and the panel's size after 10,000 and
// after 100,000 (the panel keeps fewer than 256 displayed lines, so both stay flat).
//
// Usage: LogBench [largest size in KB, default 10000]

#include "app/LogMemo.h"
#include "bench/Paired.h"

#include <QApplication>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <string>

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

struct THugeRun {
    double Add = 0;
    double Next = 0;
};

THugeRun AddHuge(TLogMemo& memo, const std::string& message)
{
    Prefill(memo);
    THugeRun r;
    auto t0 = Clock::now();
    memo.Add(message);
    QApplication::processEvents();
    r.Add = Since(t0);
    t0 = Clock::now();
    memo.Add("next");
    QApplication::processEvents();
    r.Next = Since(t0);
    return r;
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
    QApplication app(argc, argv);
    TLogMemo memo;
    memo.resize(600, 200);
    memo.show();
    QApplication::processEvents();

    struct TStep {
        size_t SmallKB, LargeKB;
        int Pairs;
    };
    std::printf("one-line messages (panel 600 x 200)\n");
    PrintPairedHeader("A", "B", 5);
    for (const TStep step : { TStep { 100, 1000, 5 }, TStep { 1000, 10000, 5 } }) {
        if (step.LargeKB > largestKB)
            break;
        const std::string small = MinifiedPage(step.SmallKB * 1000);
        const std::string large = MinifiedPage(step.LargeKB * 1000);
        THugeRun lastSmall, lastLarge;
        std::vector<double> largeAdds, largeNexts;
        const TPaired total = RunPaired(
            step.Pairs,
            [&] {
                lastSmall = AddHuge(memo, small);
                return lastSmall.Add + lastSmall.Next;
            },
            [&] {
                lastLarge = AddHuge(memo, large);
                largeAdds.push_back(lastLarge.Add);
                largeNexts.push_back(lastLarge.Next);
                return lastLarge.Add + lastLarge.Next;
            });
        // The warm-up's figures are not the pairs'.
        largeAdds.erase(largeAdds.begin());
        largeNexts.erase(largeNexts.begin());
        const std::string label
            = std::to_string(step.LargeKB) + " KB against " + std::to_string(step.SmallKB) + " KB: Add + next Add, s";
        PrintPaired(label, total, 1, "s", step.LargeKB == 10000 ? "ratio <= 12" : "about 10");
        std::printf("  %zu KB: Add median %.3f s (max %.3f), next Add median %.3f s (max %.3f)%s\n", step.LargeKB,
            TPaired::Median(largeAdds), TPaired::Max(largeAdds), TPaired::Median(largeNexts), TPaired::Max(largeNexts),
            step.LargeKB == 10000 ? "  goal: each under 1 s" : "");
    }

    {
        const size_t floorKB = std::min<size_t>(largestKB, 10000);
        const std::string message = MinifiedPage(floorKB * 1000);
        const QString shown = TLogMemo::DisplayText(message);
        const TPaired floor = RunPaired(
            3, [&] { return LayOut(memo, shown); }, [&] { return AddHuge(memo, message).Add; });
        PrintPaired("Add of " + std::to_string(floorKB) + " KB / one layout pass, s", floor, 1, "s", "for scale");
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
