/*
 * Checks that work posted to the main-thread dispatcher from a worker thread waits until the main
 * thread processes its messages, and then runs on the main thread in posting order.
 */
#include "platform/dispatch/Dispatcher.h"

#include <QApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(QtDispatcherTest, WorkPostedFromAWorkerRunsOnTheMainThreadInOrder)
{
    platform::TMainThreadDispatcher& dispatcher = platform::MainThreadDispatcher();
    EXPECT_TRUE(dispatcher.IsMainThread());
    std::atomic<bool> workerIsMain { true };
    std::vector<int> order;
    bool ranOnMain = true;
    std::thread worker([&] {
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
    // Polls ProcessMessages for at most five seconds, so a dispatcher that never delivers fails
    // the expectations below instead of hanging the test.
    while (order.size() < 3 && timer.elapsed() < 5000)
        dispatcher.ProcessMessages();
    EXPECT_EQ(order, (std::vector<int> { 0, 1, 2 }));
    EXPECT_TRUE(ranOnMain);
}

} // namespace
