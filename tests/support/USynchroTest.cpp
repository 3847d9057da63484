/*
 * Tests THogeMutex inside a private runtime folder. A second mutex of one name, in this process or
 * another, shares the same lock and reports ERROR_ALREADY_EXISTS. Only the owning thread can
 * release it. A failed creation gives a null handle and an error code instead of throwing.
 */
#include "support/USynchro.h"

#include "tests/common/PipedProcess.h"
#include "tests/common/TempDir.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

namespace {

class USynchroTest : public ::testing::Test {
protected:
    // Each test gets its own XDG_RUNTIME_DIR, which named mutexes depend on, as the last test
    // shows. The helper process started inside a test inherits it, so both processes find the same
    // names.
    void SetUp() override { setenv("XDG_RUNTIME_DIR", m_runtime.Path().c_str(), 1); }
    void TearDown() override { unsetenv("XDG_RUNTIME_DIR"); }
    TTempDir m_runtime;
};

TEST_F(USynchroTest, SecondMutexOfANameSeesItExists)
{
    THogeMutex first(false, "instance");
    ASSERT_NE(first.Handle, nullptr);
    EXPECT_EQ(first.LastError, ERROR_SUCCESS);

    THogeMutex second(false, "instance");
    EXPECT_NE(second.Handle, nullptr);
    EXPECT_EQ(second.LastError, ERROR_ALREADY_EXISTS);

    TPipedProcess other({ KERNEL_HELPER });
    other.WriteLine("mutex instance");
    // The helper prints numeric codes: 183 is ERROR_ALREADY_EXISTS here and, further on, 258 is
    // WAIT_TIMEOUT.
    EXPECT_EQ(other.ReadLine(), "created 183");

    // One mutex behind both handles.
    ASSERT_EQ(first.WaitFor(0), WAIT_OBJECT_0);
    other.WriteLine("wait 0");
    EXPECT_EQ(other.ReadLine(), "wait 258");
    DWORD seen = 0;
    // Waited from another thread, because the main thread already owns the mutex through first.
    std::thread([&] { seen = second.WaitFor(10); }).join();
    EXPECT_EQ(seen, WAIT_TIMEOUT);
    EXPECT_TRUE(first.Release());
}

TEST_F(USynchroTest, ReleaseByAnotherThreadFails)
{
    THogeMutex lock(true, nullptr);
    ASSERT_NE(lock.Handle, nullptr);
    bool released = true;
    // lock was created owned by the main thread, so releasing it from another thread has to fail
    // and record ERROR_NOT_OWNER.
    std::thread([&] { released = lock.Release(); }).join();
    EXPECT_FALSE(released);
    EXPECT_EQ(lock.LastError, ERROR_NOT_OWNER);
    EXPECT_TRUE(lock.Release());
    EXPECT_EQ(lock.LastError, ERROR_SUCCESS);
    EXPECT_EQ(lock.WaitFor(INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(lock.Release());
}

TEST_F(USynchroTest, FailedCreationLeavesNoHandleAndNeverThrows)
{
    // A plain file stands where the runtime folder should be, so nothing can be created below it.
    WriteWholeFile(m_runtime.File("not-a-folder"), "");
    setenv("XDG_RUNTIME_DIR", m_runtime.File("not-a-folder").c_str(), 1);
    THogeMutex broken(false, "anything");
    EXPECT_EQ(broken.Handle, nullptr);
    EXPECT_NE(broken.LastError, ERROR_SUCCESS);
    EXPECT_EQ(broken.WaitFor(0), WAIT_FAILED);
    EXPECT_EQ(broken.LastError, ERROR_INVALID_HANDLE);
    EXPECT_FALSE(broken.Release());
}

} // namespace
