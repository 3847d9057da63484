// The log panel with the messages that used to hold the window: long messages without blanks (an address, a
// Korean title, the two mixed), a minified page, and a hand-over's run of short messages in one turn.
// - Long messages: the main thread's longest hold (the Add itself, or the longest any other work waited while
//   the panel caught up), the time until the message is shown (from the Add until the panel has painted it),
//   with the long message left last and with a short one right behind it. Sizes are paired (1 MB against
//   100 KB, 10 MB against 1 MB) on the time until shown: about 10 is linear, about 1 is flat.
// - The end after a close: a child process fills a panel and logs the message; half a second later an end
//   signal comes, which closes the panel and ends the child as the program ends (the application object
//   going). The time from the signal until the process has ended, paired with a child that logged only short
//   messages. Goal: under 1 s.
// - A hand-over's run in one turn: 3,000 messages in the lanes' shape (two empty separators, "내용 받기 대기
//   <address>", one more), all in one turn of the event loop, against 300: the turn's length, the time until
//   shown, and the longest hold. Goal: the longest hold under 100 ms.
// - The steady state: 100,000 short messages, time per message and the panel's size after 10,000 and after
//   100,000 (the panel keeps fewer than 256 displayed lines, so both stay flat).
// - Against another build: the main thread's work per message, this build against another LogBench (built from
//   an earlier commit with this same file), the two run in turn as processes, ratio this / other per pair: a
//   hand-over's 3,000 messages in one turn (the turn, and until shown), short messages in a row (per message),
//   short messages each in a turn of its own and painted (per message), and one short message and a 1 MB
//   address, each left last in a box of 200 lines (the Add, and until shown).
//
// Usage: LogBench [largest size in KB, default 10000] [pairs, default 5] [one shape's name]
//        LogBench --against <other LogBench> [pairs, default 10]

#include "app/qt/QtDispatcher.h"
#include "app/widgets/LogMemo.h"
#include "bench/Paired.h"
#include "platform/dispatch/Dispatcher.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTextDocument>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Whole characters only: a cut may fall inside a Korean one.
void TrimToCharacter(std::string& text, size_t bytes)
{
    text.resize(bytes);
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
        text.pop_back();
    if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0)
        text.pop_back();
}

std::string Repeated(size_t bytes, const std::function<std::string(int)>& piece)
{
    std::string text;
    text.reserve(bytes + 128);
    for (int i = 0; text.size() < bytes; ++i)
        text += piece(i);
    TrimToCharacter(text, bytes);
    return text;
}

// A minified page, as the analysis logs a page whose title pattern gives up: blanks here and there.
std::string MinifiedPage(size_t bytes)
{
    return Repeated(bytes, [](int i) {
        return "<div class=\"c" + std::to_string(i % 97) + "\"><a href=\"/watch?v=" + std::to_string(i * 7919)
            + "\">동영상 " + std::to_string(i) + "</a></div>";
    });
}

struct TShape {
    const char* Name;
    std::function<std::string(size_t)> Make;
};

// Messages without a blank: a video address from the clipboard, a page's title, both mixed.
const TShape Shapes[] = {
    { "address",
        [](size_t bytes) {
            return "http://www.youtube.com/watch?v="
                + Repeated(bytes, [](int i) { return "x" + std::to_string(i * 7919 % 100000) + "&t=%E3%81%82"; });
        } },
    { "Korean",
        [](size_t bytes) {
            return Repeated(
                bytes, [](int i) { return std::string(i % 5 ? "동영상제목가나다" : "라마바사아자차카타파하"); });
        } },
    { "mixed",
        [](size_t bytes) {
            return Repeated(
                bytes, [](int i) { return "동영상" + std::to_string(i) + "_ab제목" + std::to_string(i % 13) + "…"; });
        } },
    // Scripts the layout shapes apart, and combining marks.
    { "scripts",
        [](size_t bytes) {
            return Repeated(
                bytes, [](int i) { return "제목e\xCC\x81" + std::to_string(i % 10) + "กข\xD8\xB9\xD8\xB1😀"; });
        } },
};

// A panel as a session leaves it: 200 lines of the lanes' messages.
void Prefill(TLogMemo& memo)
{
    memo.clear();
    for (int i = 0; i < 200; ++i)
        memo.Add("내용 받기 시작 http://www.youtube.com/watch?v=" + std::to_string(1000000 + i));
    QApplication::processEvents();
}

// Runs the turn in which the panel's view follows, and paints it. A no-op always waits in the queue (each posts
// the next when it runs), so whatever holds the main thread up delays one; returns the longest delay.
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
    QApplication::processEvents();
    memo.viewport()->repaint();
    // The no-op that waited behind the last of it.
    watching = false;
    while (queued > 0)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return longest;
}

struct TRun {
    double Add = 0; // the Add of the long message, or the turn of a run of messages
    double Shown = 0;
    double LongestHold = 0; // the Add, the turn, or the longest wait while catching up
};

// A child that has not ended by then is killed.
constexpr double EndLimit = 120;

// With `alone`, the long message is left last until shown; otherwise a short one follows right behind it.
TRun AddLong(TLogMemo& memo, const std::string& message, bool alone)
{
    Prefill(memo);
    TRun r;
    const auto t0 = Clock::now();
    memo.Add(message);
    if (!alone)
        memo.Add("next");
    r.Add = Since(t0);
    const double wait = PumpWatching(memo);
    r.Shown = Since(t0);
    r.LongestHold = std::max(r.Add, wait);
    return r;
}

// The lanes' messages for `count` / 4 addresses of a hand-over, all in one turn.
TRun AddHandOver(TLogMemo& memo, int count)
{
    Prefill(memo);
    TRun r;
    const auto t0 = Clock::now();
    for (int i = 0; i < count / 4; ++i) {
        memo.Add("");
        memo.Add("");
        memo.Add("내용 받기 대기 http://www.youtube.com/watch?v=hand" + std::to_string(1000000 + i));
        memo.Add("");
    }
    r.Add = Since(t0);
    const double wait = PumpWatching(memo);
    r.Shown = Since(t0);
    r.LongestHold = std::max(r.Add, wait);
    return r;
}

void PrintRuns(const std::string& what, const std::vector<TRun>& runs, const char* goal)
{
    std::vector<double> adds, shown, holds;
    for (const TRun& r : runs) {
        adds.push_back(r.Add);
        shown.push_back(r.Shown);
        holds.push_back(r.LongestHold);
    }
    std::printf("  %-34s Add %.4f s (max %.4f), shown after %.4f s, longest hold %.4f s (max %.4f)%s\n", what.c_str(),
        TPaired::Median(adds), TPaired::Max(adds), TPaired::Median(shown), TPaired::Median(holds), TPaired::Max(holds),
        goal);
    std::fflush(stdout);
}

std::string Size(size_t kb)
{
    return kb >= 1000 ? std::to_string(kb / 1000) + " MB" : std::to_string(kb) + " KB";
}

// Paired sizes of one shape on the time until shown.
void LongMessages(TLogMemo& memo, const std::string& name, const std::function<std::string(size_t)>& make,
    size_t largestKB, bool alone, int pairs)
{
    struct TStep {
        size_t SmallKB, LargeKB;
    };
    for (const TStep step : { TStep { 100, 1000 }, TStep { 1000, 10000 } }) {
        if (step.LargeKB > largestKB)
            break;
        const std::string small = make(step.SmallKB * 1000);
        const std::string large = make(step.LargeKB * 1000);
        std::vector<TRun> smallRuns, largeRuns;
        const TPaired shown = RunPaired(
            pairs,
            [&] {
                smallRuns.push_back(AddLong(memo, small, alone));
                return smallRuns.back().Shown;
            },
            [&] {
                largeRuns.push_back(AddLong(memo, large, alone));
                return largeRuns.back().Shown;
            });
        PrintPaired(
            name + ", " + Size(step.LargeKB) + " / " + Size(step.SmallKB) + ": shown, s", shown, 1, "s", "<= 12");
        // The warm-up's figures are not the pairs'.
        for (auto* runs : { &smallRuns, &largeRuns })
            if (!runs->empty())
                runs->erase(runs->begin());
        if (step.SmallKB == 100)
            PrintRuns(name + " " + Size(step.SmallKB), smallRuns, "");
        PrintRuns(name + " " + Size(step.LargeKB), largeRuns, "  goal: longest hold < 0.1 s");
    }
}

// The child's side of the end after a close: a panel with the message, then an end signal, which reaches the
// event loop as the program's does (a pipe its handler writes to); then the program's end.
int SignalPipe[2] = { -1, -1 };

int EndChild(size_t bytes, int shape)
{
    TQtDispatcher dispatcher;
    platform::SetMainThreadDispatcher(&dispatcher);
    int argc = 1;
    char name[] = "LogBench";
    char* argv[] = { name, nullptr };
    QApplication app(argc, argv);
    if (pipe(SignalPipe) != 0)
        return 2;
    struct sigaction action { };
    action.sa_handler = [](int) {
        const char b = 1;
        (void)!write(SignalPipe[1], &b, 1);
    };
    sigaction(SIGTERM, &action, nullptr);
    QSocketNotifier notifier(SignalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, &QApplication::quit);

    auto memo = std::make_unique<TLogMemo>();
    memo->resize(600, 200);
    memo->show();
    Prefill(*memo);
    if (bytes > 0)
        memo->Add(Shapes[shape].Make(bytes));
    // Logged: the parent sends the signal a moment later.
    const char logged = 'l';
    if (write(STDOUT_FILENO, &logged, 1) != 1)
        return 2;
    QApplication::exec();
    memo.reset();
    return 0;
}

// Seconds from an end signal, half a second after the child logged the message, until the child has ended; -1
// when it took longer than the limit (then killed).
double EndAfterClose(const char* self, size_t bytes, int shape, double limit)
{
    int out[2];
    if (pipe(out) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string size = std::to_string(bytes);
    const std::string kind = std::to_string(shape);
    char arg0[] = "LogBench";
    char mode[] = "--end-child";
    std::vector<char*> argv { arg0, mode, const_cast<char*>(size.c_str()), const_cast<char*>(kind.c_str()), nullptr };
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, self, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return -1;
    }
    char byte = 0;
    const bool logged = read(out[0], &byte, 1) == 1;
    close(out[0]);
    usleep(500000);
    const auto t0 = Clock::now();
    kill(pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Since(t0) > limit) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        usleep(1000);
    }
    return logged && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Since(t0) : -1;
}

struct TFull {
    double Add = 0; // the longest Add into a full box
    double Resize = 0; // a resize, its turn, and the next Add, which lays the box out anew
    double Font = 0; // the same for a change of font
};

// A box of the given width filled with shortened messages of one shape, as far as the line rule lets it.
TFull FullBox(TLogMemo& memo, int width, const std::string& message)
{
    TFull r;
    memo.resize(width, 200);
    memo.clear();
    QApplication::processEvents();
    for (int i = 0; i < 40; ++i) {
        const auto t0 = Clock::now();
        memo.Add(message);
        r.Add = std::max(r.Add, Since(t0));
    }
    QApplication::processEvents();
    auto t0 = Clock::now();
    memo.resize(width + 31, 200);
    QApplication::processEvents();
    memo.Add(message);
    QApplication::processEvents();
    r.Resize = Since(t0);
    QFont font = memo.font();
    const int pixels = font.pixelSize();
    font.setPixelSize(pixels + 3);
    t0 = Clock::now();
    memo.setFont(font);
    QApplication::processEvents();
    memo.Add(message);
    QApplication::processEvents();
    r.Font = Since(t0);
    font.setPixelSize(pixels);
    memo.setFont(font);
    return r;
}

// The longest hold of a box full of shortened messages (an Add, a resize or a font change with the next Add),
// shape by shape, for a few widths and shown sizes.
void FullBoxes(TLogMemo& memo)
{
    std::printf("\na box full of shortened messages: the longest hold, ms (an Add; a resize or a font change, and "
                "the next Add)\n");
    std::printf("%-12s %6s", "shown bytes", "width");
    for (const TShape& shape : Shapes)
        std::printf(" %9s", shape.Name);
    std::printf("\n");
    for (const std::size_t shown : { std::size_t(1024), TLogMemo::ShownBytes, std::size_t(4096) }) {
        memo.SetShownBytes(shown);
        for (const int width : { 80, 300, 1000, 1920 }) {
            std::printf("%-12zu %6d", shown, width);
            for (const TShape& shape : Shapes) {
                const std::string message = shape.Make(100000);
                double hold = 0;
                for (int i = 0; i < 3; ++i) {
                    const TFull one = FullBox(memo, width, message);
                    hold = std::max({ hold, one.Add, one.Resize, one.Font });
                }
                std::printf(" %9.1f", hold * 1000);
            }
            std::printf("\n");
            std::fflush(stdout);
        }
    }
    memo.SetShownBytes(TLogMemo::ShownBytes);
    memo.resize(600, 200);
    QApplication::processEvents();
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

// The figures compared against another build, each the median of a few runs after a warm one; printed as
// "name seconds" lines.
struct TFigure {
    const char* Name;
    std::function<double()> Run;
};

// The panel at the program's font size, 600 x 200, shown.
void ShowAsInTheProgram(TLogMemo& memo)
{
    QFont font = memo.font();
    font.setPixelSize(11);
    memo.setFont(font);
    memo.resize(600, 200);
    memo.show();
    QApplication::processEvents();
}

int Figures()
{
    TLogMemo memo;
    ShowAsInTheProgram(memo);
    const std::string longAddress = Shapes[0].Make(1000 * 1000);
    const std::string shortMessage = "내용 받기 시작 http://www.nicovideo.jp/watch/sm9";
    const TFigure figures[] = {
        { "turn-3000", [&] { return AddHandOver(memo, 3000).Add; } },
        { "shown-3000", [&] { return AddHandOver(memo, 3000).Shown; } },
        { "short-in-a-row",
            [&] {
                Prefill(memo);
                const TSteady steady = RunSteady(memo, 0, 10000);
                return steady.Seconds / 10000;
            } },
        { "turn-each",
            [&] {
                // 300 messages, each in a turn of its own and painted: cuts among them.
                Prefill(memo);
                const auto t0 = Clock::now();
                for (int i = 0; i < 300; ++i) {
                    memo.Add("내용 받기 시작 http://www.nicovideo.jp/watch/sm" + std::to_string(i));
                    QApplication::processEvents();
                    memo.viewport()->repaint();
                }
                return Since(t0) / 300;
            } },
        { "short-add", [&] { return AddLong(memo, shortMessage, true).Add; } },
        { "short-shown", [&] { return AddLong(memo, shortMessage, true).Shown; } },
        { "long-add", [&] { return AddLong(memo, longAddress, true).Add; } },
        { "long-shown", [&] { return AddLong(memo, longAddress, true).Shown; } },
    };
    for (const TFigure& f : figures) {
        f.Run();
        std::vector<double> runs;
        for (int i = 0; i < 15; ++i)
            runs.push_back(f.Run());
        std::printf("%s %.9f\n", f.Name, TPaired::Median(runs));
    }
    return 0;
}

// One run of a LogBench's figures in a process of its own; empty when it failed.
std::vector<std::pair<std::string, double>> RunFigures(const char* bench)
{
    int out[2];
    if (pipe(out) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char arg0[] = "LogBench";
    char mode[] = "--figures";
    char* argv[] = { arg0, mode, nullptr };
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, bench, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    if (spawned == 0) {
        char buf[4096];
        for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
            text.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    std::vector<std::pair<std::string, double>> figures;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const size_t blank = line.find(' ');
        if (blank != std::string::npos)
            figures.emplace_back(line.substr(0, blank), std::strtod(line.c_str() + blank + 1, nullptr));
    }
    return figures;
}

int Against(const char* self, const char* other, int pairs)
{
    std::printf("this build against %s, %d pairs, the two in turn; ratio = this / other per pair\n", other, pairs);
    std::vector<std::pair<std::string, double>> mine, theirs;
    std::vector<std::string> names;
    std::vector<std::vector<double>> a, b, ratios;
    // The first pair warms the files and the caches.
    for (int i = 0; i <= pairs; ++i) {
        theirs = RunFigures(other);
        mine = RunFigures(self);
        if (mine.empty() || mine.size() != theirs.size()) {
            std::printf("a run failed\n");
            return 1;
        }
        if (i == 0)
            continue;
        names.resize(mine.size());
        a.resize(mine.size());
        b.resize(mine.size());
        ratios.resize(mine.size());
        for (size_t k = 0; k < mine.size(); ++k) {
            names[k] = mine[k].first;
            a[k].push_back(theirs[k].second);
            b[k].push_back(mine[k].second);
            ratios[k].push_back(mine[k].second / theirs[k].second);
        }
    }
    std::printf("%-22s %12s %12s %8s %8s %8s\n", "", "other", "this", "median", "min", "max");
    for (size_t k = 0; k < names.size(); ++k) {
        const double scale = TPaired::Median(a[k]) < 1e-3 ? 1e6 : 1e3;
        const char* unit = scale > 1e3 ? "us" : "ms";
        std::printf("%-22s %9.3f %-2s %9.3f %-2s %8.2f %8.2f %8.2f\n", names[k].c_str(), TPaired::Median(a[k]) * scale,
            unit, TPaired::Median(b[k]) * scale, unit, TPaired::Median(ratios[k]), TPaired::Min(ratios[k]),
            TPaired::Max(ratios[k]));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 4 && std::strcmp(argv[1], "--end-child") == 0)
        return EndChild(std::strtoul(argv[2], nullptr, 10), std::atoi(argv[3]));
    if (argc >= 3 && std::strcmp(argv[1], "--against") == 0)
        return Against("/proc/self/exe", argv[2], argc > 3 && std::atoi(argv[3]) > 0 ? std::atoi(argv[3]) : 10);
    if (argc == 2 && std::strcmp(argv[1], "--figures") == 0) {
        TQtDispatcher dispatcher;
        platform::SetMainThreadDispatcher(&dispatcher);
        QApplication app(argc, argv);
        return Figures();
    }
    const size_t largestKB = argc > 1 && std::atoi(argv[1]) > 0 ? static_cast<size_t>(std::atoi(argv[1])) : 10000;
    const int pairs = argc > 2 && std::atoi(argv[2]) > 0 ? std::atoi(argv[2]) : 5;
    const std::string only = argc > 3 ? argv[3] : "";
    auto chosen = [&](const TShape& shape) { return only.empty() || only == shape.Name; };
    TQtDispatcher dispatcher;
    platform::SetMainThreadDispatcher(&dispatcher);
    QApplication app(argc, argv);
    TLogMemo memo;
    ShowAsInTheProgram(memo);

    std::printf("long messages without blanks, left last until shown (panel 600 x 200); medians\n");
    PrintPairedHeader("A", "B", pairs);
    for (const TShape& shape : Shapes)
        if (chosen(shape))
            LongMessages(memo, shape.Name, shape.Make, largestKB, true, pairs);
    std::printf("\nthe same, each followed at once by a short one; and a minified page (blanks here and there)\n");
    PrintPairedHeader("A", "B", pairs);
    for (const TShape& shape : Shapes)
        if (chosen(shape))
            LongMessages(memo, shape.Name, shape.Make, largestKB, false, pairs);
    LongMessages(memo, "page", MinifiedPage, largestKB, false, pairs);

    if (only.empty())
        FullBoxes(memo);

    std::printf("\nthe end after a close: an end signal half a second after the child logged the message\n");
    PrintPairedHeader("short only", "long last", std::min(pairs, 3));
    for (size_t kb : { size_t(1000), size_t(10000) }) {
        if (kb > largestKB)
            break;
        for (int shape = 0; shape < 2; ++shape) {
            if (!chosen(Shapes[shape]))
                continue;
            const TPaired end = RunPaired(
                std::min(pairs, 3), [&] { return EndAfterClose(argv[0], 0, shape, 10); },
                [&] { return EndAfterClose(argv[0], kb * 1000, shape, EndLimit); });
            const std::string label = std::string(Shapes[shape].Name) + " " + Size(kb) + ": end after close, s";
            if (end.B.empty())
                std::printf("%-44s did not end within %.0f s\n", label.c_str(), EndLimit);
            else
                PrintPaired(label, end, 1, "s", "B < 1 s");
        }
    }

    std::printf("\na hand-over's messages in one turn, 3,000 against 300\n");
    PrintPairedHeader("300", "3,000", 5);
    std::vector<TRun> few, many;
    const TPaired handOver = RunPaired(
        5,
        [&] {
            few.push_back(AddHandOver(memo, 300));
            return few.back().Shown;
        },
        [&] {
            many.push_back(AddHandOver(memo, 3000));
            return many.back().Shown;
        });
    few.erase(few.begin());
    many.erase(many.begin());
    PrintPaired("until shown, s", handOver, 1, "s", "about 10");
    PrintRuns("300 messages (Add = the turn)", few, "");
    PrintRuns("3,000 messages (Add = the turn)", many, "  goal: longest hold < 0.1 s");

    {
        // What the panel holds on to once a long line has gone.
        const std::string message = Shapes[0].Make(std::min<size_t>(largestKB, 10000) * 1000);
        memo.clear();
        QApplication::processEvents();
        const long empty = HeapInUseKiB();
        AddLong(memo, message, false);
        for (int i = 0; i < 1000; ++i)
            memo.Add("내용 받기 시작 http://www.youtube.com/watch?v=" + std::to_string(i));
        std::printf("\nheap in use after the longest address and 1,000 short messages: %ld KiB more than empty\n",
            HeapInUseKiB() - empty);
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
