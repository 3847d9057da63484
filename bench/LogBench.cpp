// 100,000 log messages into the log panel, shown: the time per message and the memory the panel holds,
// after 10,000 messages against after 100,000. The panel keeps fewer than 256 displayed lines, so its text
// and the heap in use should stay flat (ratio about 1) while the count grows tenfold. (The resident size
// is no measure: the allocator keeps freed memory.)

#include "app/LogMemo.h"

#include <QApplication>
#include <QTextDocument>

#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <string>

namespace {

long HeapInUseKiB()
{
    return static_cast<long>(mallinfo2().uordblks / 1024);
}

struct TFigures {
    double Seconds;
    long Characters;
    int Lines;
    long HeapKiB;
};

TFigures Run(TLogMemo& memo, int from, int to)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = from; i < to; ++i)
        memo.Add("내용 받기 시작 http://www.nicovideo.jp/watch/sm" + std::to_string(i)
            + (i % 10 == 0 ? std::string(300, 'x') : std::string()));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    QApplication::processEvents();
    return { took.count(), memo.document()->characterCount(), memo.LineCount(), HeapInUseKiB() };
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TLogMemo memo;
    memo.resize(600, 200);
    memo.show();
    QApplication::processEvents();

    const TFigures first = Run(memo, 0, 10000);
    const TFigures all = Run(memo, 10000, 100000);
    std::printf("%-26s %14s %14s %8s\n", "", "10,000", "100,000", "ratio");
    std::printf("%-26s %11.1f us %11.1f us %8.2f\n", "time per message", first.Seconds / 10000 * 1e6,
        all.Seconds / 90000 * 1e6, (all.Seconds / 90000) / (first.Seconds / 10000));
    std::printf("%-26s %14ld %14ld %8.2f\n", "characters in the panel", first.Characters, all.Characters,
        double(all.Characters) / first.Characters);
    std::printf("%-26s %14d %14d\n", "displayed lines", first.Lines, all.Lines);
    std::printf("%-26s %10ld KiB %10ld KiB %8.2f\n", "heap in use", first.HeapKiB, all.HeapKiB,
        double(all.HeapKiB) / double(first.HeapKiB));
    return 0;
}
