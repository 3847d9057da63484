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
    std::vector<const char*> ran;
    bool ranOnMain = true;
    auto note = [&](const char* what) {
        return [&, what] {
            ran.push_back(what);
            ranOnMain = ranOnMain && dispatcher.IsMainThread();
        };
    };
    dispatcher.PostDelayed(note("main"), 30ms);
    dispatcher.PostDelayed(note("distant"), 1h);
    std::thread worker([&] { dispatcher.PostDelayed(note("worker"), 30ms); });
    worker.join();
    dispatcher.ProcessMessages();
    EXPECT_TRUE(ran.empty());

    QElapsedTimer timer;
    timer.start();
    while (ran.size() < 2 && timer.elapsed() < 5000)
        dispatcher.ProcessMessages();
    dispatcher.ProcessMessages();
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(std::count(ran.begin(), ran.end(), std::string_view("distant")), 0);
    EXPECT_TRUE(ranOnMain);
}

} // namespace
