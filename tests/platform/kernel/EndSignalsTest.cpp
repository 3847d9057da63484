#include "platform/kernel/EndSignalsTestSeam.h"

#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <string>
#include <thread>

namespace {

bool Readable(int fd, int timeoutMs)
{
    pollfd p { fd, POLLIN, 0 };
    return poll(&p, 1, timeoutMs) == 1 && (p.revents & POLLIN);
}

TEST(EndSignals, TheSignalsReachThePipeInsteadOfEndingTheProcess)
{
    const int fd = platform::CatchEndSignals();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(platform::CatchEndSignals(), fd);
    EXPECT_FALSE(Readable(fd, 0));
    EXPECT_TRUE(platform::TakeEndSignals().empty());

    for (const int sig : { SIGTERM, SIGINT, SIGHUP }) {
        SCOPED_TRACE(sig);
        ASSERT_EQ(raise(sig), 0);
        ASSERT_TRUE(Readable(fd, 5000));
        EXPECT_EQ(platform::TakeEndSignals(), std::vector<int> { sig });
        EXPECT_FALSE(Readable(fd, 0));
    }

    // Delivered to another thread, one after the other, as a shell sends them to the process.
    std::thread worker([] {
        raise(SIGHUP);
        raise(SIGTERM);
    });
    worker.join();
    ASSERT_TRUE(Readable(fd, 5000));
    EXPECT_EQ(platform::TakeEndSignals(), (std::vector<int> { SIGHUP, SIGTERM }));
}

TEST(EndSignals, ABurstThatFillsThePipeNeitherBlocksNorGoesUnnoticed)
{
    const int fd = platform::CatchEndSignals();
    ASSERT_GE(fd, 0);
    platform::TakeEndSignals();
    // More than any pipe holds: a handler that waited for room would never return.
    for (int i = 0; i < 200000; ++i)
        raise(SIGTERM);
    ASSERT_TRUE(Readable(fd, 0));
    const std::vector<int> caught = platform::TakeEndSignals();
    ASSERT_FALSE(caught.empty());
    for (const int sig : caught)
        ASSERT_EQ(sig, SIGTERM);
    EXPECT_FALSE(Readable(fd, 0));

    // Room again: the next one is reported.
    raise(SIGINT);
    EXPECT_EQ(platform::TakeEndSignals(), std::vector<int> { SIGINT });
}

TEST(EndSignals, TheEndBeginsWithTheSignalItselfAndItsHooksRunOnceOnTheMainThread)
{
    ASSERT_GE(platform::CatchEndSignals(), 0);
    platform::TakeEndSignals();
    platform::test_seam::ForgetProgramEnd();
    std::vector<int> ran;
    int second = 0;
    const int first = platform::AddProgramEndHook([&] {
        ran.push_back(1);
        platform::RemoveProgramEndHook(second);
    });
    second = platform::AddProgramEndHook([&] { ran.push_back(2); });
    const int third = platform::AddProgramEndHook([&] { ran.push_back(3); });
    EXPECT_FALSE(platform::ProgramEndBegun());

    // What runs before the main thread takes the signal (a completion, a timer) knows already.
    ASSERT_EQ(raise(SIGTERM), 0);
    EXPECT_TRUE(platform::ProgramEndBegun());
    EXPECT_TRUE(ran.empty());
    platform::BeginProgramEnd();
    platform::BeginProgramEnd();
    EXPECT_EQ(ran, (std::vector<int> { 1, 3 }));

    platform::RemoveProgramEndHook(first);
    platform::RemoveProgramEndHook(third);
    platform::TakeEndSignals();
    platform::test_seam::ForgetProgramEnd();
    EXPECT_FALSE(platform::ProgramEndBegun());
}

TEST(EndSignals, EverySignalTheMainThreadAnswersRunsTheSignalHooksAfterTheEndsOwn)
{
    ASSERT_GE(platform::CatchEndSignals(), 0);
    platform::TakeEndSignals();
    platform::test_seam::ForgetProgramEnd();
    std::vector<std::string> ran;
    const int end = platform::AddProgramEndHook([&] { ran.push_back("end"); });
    const int signal = platform::AddEndSignalHook([&] { ran.push_back("signal"); });

    // Nothing in the pipe: nothing begins.
    platform::AnswerEndSignals();
    EXPECT_TRUE(ran.empty());
    EXPECT_FALSE(platform::ProgramEndBegun());

    // The user's close began the end: no signal has come.
    platform::BeginProgramEnd();
    EXPECT_FALSE(platform::EndSignalCame());
    EXPECT_EQ(ran, std::vector<std::string> { "end" });

    // Signals after that still reach the signal hooks, each time the main thread answers one.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(raise(SIGHUP), 0);
        EXPECT_TRUE(platform::EndSignalCame());
        platform::AnswerEndSignals();
    }
    EXPECT_EQ(ran, (std::vector<std::string> { "end", "signal", "signal" }));

    platform::RemoveProgramEndHook(end);
    platform::RemoveEndSignalHook(signal);
    platform::test_seam::ForgetProgramEnd();
    EXPECT_FALSE(platform::EndSignalCame());
}

} // namespace
