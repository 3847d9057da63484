// The main-thread timer over the dispatcher's delayed posts: only the last arming counts, a stop or the
// timer's end leaves the posted run without effect.

#include "platform/dispatch/Dispatcher.h"
#include "tests/common/TestDispatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;

enum class TOp { Start, Stop, Destroy };

struct TTimerCase {
    const char* Name;
    std::vector<TOp> Ops; // each Start arms for 20 ms
    int Runs;
};

TEST(MainThreadTimerTest, OnlyTheLastArmingOfALiveTimerRuns)
{
    const TTimerCase cases[] = {
        { "RunsOnceAfterItsDelay", { TOp::Start }, 1 },
        { "ALaterStartReplacesTheEarlier", { TOp::Start, TOp::Start }, 1 },
        { "StopDisarms", { TOp::Start, TOp::Stop }, 0 },
        { "StartAfterStopArmsAgain", { TOp::Start, TOp::Stop, TOp::Start }, 1 },
        { "AGoneTimerRunsNothing", { TOp::Start, TOp::Destroy }, 0 },
    };
    TTestDispatcher dispatcher;
    for (const TTimerCase& c : cases) {
        SCOPED_TRACE(c.Name);
        int runs = 0;
        auto timer = std::make_unique<platform::TMainThreadTimer>([&] { ++runs; });
        for (TOp op : c.Ops) {
            if (op == TOp::Start)
                timer->Start(20ms);
            else if (op == TOp::Stop)
                timer->Stop();
            else
                timer.reset();
        }
        if (timer) {
            EXPECT_EQ(timer->Active(), c.Runs > 0);
        }
        dispatcher.PumpFor(150ms);
        EXPECT_EQ(runs, c.Runs);
        if (timer) {
            EXPECT_FALSE(timer->Active());
        }
    }
}

TEST(MainThreadTimerTest, NothingRunsBeforeItsTimeAndAHandlerMayArmItAgain)
{
    TTestDispatcher dispatcher;
    int late = 0;
    platform::TMainThreadTimer distant([&] { ++late; });
    distant.Start(1h);
    int runs = 0;
    std::unique_ptr<platform::TMainThreadTimer> again;
    again = std::make_unique<platform::TMainThreadTimer>([&] {
        if (++runs < 3)
            again->Start(10ms);
    });
    again->Start(10ms);
    dispatcher.ProcessMessages();
    EXPECT_EQ(runs, 0);
    ASSERT_TRUE(dispatcher.PumpUntil([&] { return runs == 3; }, 5s));
    dispatcher.PumpFor(50ms);
    EXPECT_EQ(runs, 3);
    EXPECT_FALSE(again->Active());
    EXPECT_EQ(late, 0);
    EXPECT_TRUE(distant.Active());
}

} // namespace
