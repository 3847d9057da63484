/*
 * Checks the main-thread dispatcher under a running Qt application. Work posted from a worker
 * thread, either at once or after a delay, runs only when the main thread calls ProcessMessages,
 * and it runs on that thread. Immediate work runs in posting order, and delayed work never runs
 * before its delay has passed. Each test gets the shared dispatcher, posts its work and then pumps
 * ProcessMessages in a loop bounded by a 5-second QElapsedTimer, so a failing test ends instead of
 * hanging.
 */
#include "platform/dispatch/Dispatcher.h"

#include <QApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string_view>
#include <thread>
#include <vector>

namespace {

TEST(QtDispatcherTest, WorkPostedFromAWorkerRunsOnTheMainThreadInOrder)
{
    platform::TMainThreadDispatcher& dispatcher = platform::MainThreadDispatcher();
    EXPECT_TRUE(dispatcher.IsMainThread());
    std::atomic<bool> workerIsMain { true };
    std::vector<int> order;
    bool ranOnMain = true;
    std::thread worker([&] {
        // The worker writes this while the main thread owns the test, so it is kept in an atomic
        // and checked only after the join.
        workerIsMain = dispatcher.IsMainThread();
        for (int i = 0; i < 3; ++i)
            platform::PostToMainThread([&, i] {
                order.push_back(i);
                ranOnMain = ranOnMain && platform::MainThreadDispatcher().IsMainThread();
            });
    });
    worker.join();
    EXPECT_FALSE(workerIsMain);
    EXPECT_TRUE(order.empty()) << "nothing runs before the main thread processes its messages";

    QElapsedTimer timer;
    timer.start();
    while (order.size() < 3 && timer.elapsed() < 5000)
        dispatcher.ProcessMessages();
    EXPECT_EQ(order, (std::vector<int> { 0, 1, 2 }));
    EXPECT_TRUE(ranOnMain);
}

TEST(QtDispatcherTest, DelayedWorkRunsOnTheMainThreadOnlyOnceItsTimeHasCome)
{
    using namespace std::chrono_literals;
    platform::TMainThreadDispatcher& dispatcher = platform::MainThreadDispatcher();
    // What ran, and how long at least after it was posted: each clock starts once its work has been posted,
    // so a pause of this thread anywhere cannot make work look early.
    struct TRun {
        std::string_view what;
        qint64 afterMs;
    };
    std::vector<TRun> ran;
    bool ranOnMain = true;
    QElapsedTimer sinceMain;
    QElapsedTimer sinceWorker;
    auto note = [&](const char* what, const QElapsedTimer& since) {
        return [&, what] {
            ran.push_back({ what, since.elapsed() });
            ranOnMain = ranOnMain && dispatcher.IsMainThread();
        };
    };
    dispatcher.PostDelayed(note("main", sinceMain), 30ms);
    sinceMain.start();
    // This work is posted with a one-hour delay and must still be pending at the end; if it ran,
    // the size check below would see a third entry.
    dispatcher.PostDelayed(note("distant", sinceMain), 1h);
    // Work posted from a worker goes through the same delayed path; its clock starts only after
    // the join, so the measured time is a lower bound.
    std::thread worker([&] { dispatcher.PostDelayed(note("worker", sinceWorker), 30ms); });
    worker.join();
    sinceWorker.start();

    QElapsedTimer timer;
    timer.start();
    while (ran.size() < 2 && timer.elapsed() < 5000)
        dispatcher.ProcessMessages();
    // This extra pass runs after both due items have run, so any work that was wrongly treated as
    // due would show up here as a third entry.
    dispatcher.ProcessMessages();
    ASSERT_EQ(ran.size(), 2u);
    for (const TRun& run : ran) {
        EXPECT_NE(run.what, "distant");
        EXPECT_GE(run.afterMs, 30) << run.what << " ran before its time";
    }
    EXPECT_TRUE(ranOnMain);
}

} // namespace
