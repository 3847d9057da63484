/*
 * Checks named and unnamed mutexes against the Windows calls they follow: reopening by name,
 * ownership and its count, abandonment when an owning thread or process ends, and refusal of bad
 * handles. Before each test the fixture points XDG_RUNTIME_DIR at a fresh temporary folder, so the
 * lock files of named mutexes can be counted. Other processes reach the same mutexes through the
 * helper program, driven one command line at a time.
 */
#include "platform/kernel/Mutex.h"

#include "tests/common/PipedProcess.h"
#include "tests/common/TempDir.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace {

class MutexTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("XDG_RUNTIME_DIR", m_runtime.Path().c_str(), 1); }
    void TearDown() override { unsetenv("XDG_RUNTIME_DIR"); }

    // Files left in the runtime folder (lock files of mutexes still open).
    size_t LockFiles() const
    {
        // Counts every entry of the program's folder under the runtime folder; if that folder is
        // absent, the count is zero.
        const auto folder = m_runtime.Path() / "VumbleDownloader";
        if (!std::filesystem::exists(folder))
            return 0;
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder))
            ++n;
        return n;
    }

    TTempDir m_runtime;
};

// The wait runs on a thread that ends right after, so a successful wait leaves the mutex owned by
// an ended thread, and the next waiter gets WAIT_ABANDONED.
DWORD waitOnThread(HANDLE h, DWORD ms)
{
    DWORD result = 0;
    std::thread([&] { result = WaitForSingleObject(h, ms); }).join();
    return result;
}

TEST_F(MutexTest, SecondCreateInProcessOpensTheSameMutex)
{
    HANDLE first = CreateMutexA(nullptr, FALSE, "same");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // The name exists, so this call only opens it: it returns a distinct handle to the same mutex
    // and sets ERROR_ALREADY_EXISTS.
    HANDLE second = CreateMutexA(nullptr, TRUE, "same");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_NE(first, second);

    // Initial ownership is not granted to an opener of an existing mutex.
    EXPECT_EQ(ReleaseMutex(second), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);

    ASSERT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
    EXPECT_EQ(waitOnThread(second, 20), WAIT_TIMEOUT);
    EXPECT_EQ(ReleaseMutex(first), TRUE);
    EXPECT_EQ(waitOnThread(second, 0), WAIT_OBJECT_0);
    EXPECT_EQ(waitOnThread(second, 0), WAIT_ABANDONED); // the thread before ended holding it

    // A name keeps one lock file while any handle to it is open, and closing the last handle
    // removes it. A later create then starts a fresh, unowned mutex, although its last owner
    // thread had ended holding it.
    EXPECT_EQ(LockFiles(), 1u);
    CloseHandle(first);
    CloseHandle(second);
    EXPECT_EQ(LockFiles(), 0u);
    HANDLE again = CreateMutexA(nullptr, FALSE, "same");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_OBJECT_0);
    CloseHandle(again);
}

TEST_F(MutexTest, NamedMutexIsOneMutexAcrossProcesses)
{
    HANDLE mine = CreateMutexA(nullptr, FALSE, "shared");
    ASSERT_NE(mine, nullptr);
    TPipedProcess child({ KERNEL_HELPER });
    child.WriteLine("mutex shared");
    // The helper prints raw values: 183 is ERROR_ALREADY_EXISTS, 258 is WAIT_TIMEOUT and 0 is
    // WAIT_OBJECT_0. The parent's 5000 ms wait succeeds only after the child answers release 1 0.
    EXPECT_EQ(child.ReadLine(), "created 183");
    child.WriteLine("wait 0");
    EXPECT_EQ(child.ReadLine(), "wait 0");
    EXPECT_EQ(WaitForSingleObject(mine, 30), WAIT_TIMEOUT);
    child.WriteLine("release");
    EXPECT_EQ(child.ReadLine(), "release 1 0");
    EXPECT_EQ(WaitForSingleObject(mine, 5000), WAIT_OBJECT_0);
    child.WriteLine("wait 30");
    EXPECT_EQ(child.ReadLine(), "wait 258");
    EXPECT_EQ(ReleaseMutex(mine), TRUE);
    child.WriteLine("wait 5000");
    EXPECT_EQ(child.ReadLine(), "wait 0");
    CloseHandle(mine);

    // Created first by the other process.
    child.WriteLine("mutex other");
    // The child made this name first, so it answers 0, and the parent's create reports that the
    // name exists.
    EXPECT_EQ(child.ReadLine(), "created 0");
    HANDLE other = CreateMutexA(nullptr, FALSE, "other");
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(other);
}

TEST_F(MutexTest, OwnerProcessThatEndsWithoutReleaseAbandonsIt)
{
    const struct {
        const char* name;
        bool crash;
    } cases[] = { { "crash", true }, { "quit", false } };
    for (const auto& c : cases) {
        HANDLE mine = CreateMutexA(nullptr, FALSE, c.name);
        {
            TPipedProcess child({ KERNEL_HELPER });
            child.WriteLine(std::string("mutex ") + c.name);
            EXPECT_EQ(child.ReadLine(), "created 183");
            child.WriteLine("wait 0");
            EXPECT_EQ(child.ReadLine(), "wait 0");
            // Whether it is killed or exits without releasing, the child is gone before the parent
            // waits. The wait then reports WAIT_ABANDONED and grants ownership, which is why the
            // release right after succeeds.
            if (c.crash) {
                child.Kill(SIGKILL);
            } else {
                child.WriteLine("exit");
                EXPECT_EQ(child.Wait(), 0);
            }
        }
        EXPECT_EQ(WaitForSingleObject(mine, 5000), WAIT_ABANDONED) << c.name;
        EXPECT_EQ(ReleaseMutex(mine), TRUE);
        EXPECT_EQ(WaitForSingleObject(mine, 0), WAIT_OBJECT_0) << c.name;
        ReleaseMutex(mine);
        CloseHandle(mine);
    }
}

TEST_F(MutexTest, NothingStaleSurvivesACrashedCreator)
{
    {
        TPipedProcess child({ KERNEL_HELPER });
        child.WriteLine("mutex stale");
        EXPECT_EQ(child.ReadLine(), "created 0");
        child.WriteLine("wait 0");
        EXPECT_EQ(child.ReadLine(), "wait 0");
        child.Kill(SIGKILL);
    }
    // The killed child was the only holder of this name, so the create finds no existing mutex.
    HANDLE h = CreateMutexA(nullptr, FALSE, "stale");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0); // a new mutex, not an abandoned one
    CloseHandle(h);
}

TEST_F(MutexTest, OnlyTheOwnerReleasesAndOwnershipCounts)
{
    for (const char* name : { static_cast<const char*>(nullptr), "counted" }) {
        HANDLE h = CreateMutexA(nullptr, TRUE, name);
        ASSERT_NE(h, nullptr);
        BOOL releasedElsewhere = TRUE;
        DWORD error = 0;
        std::thread([&] {
            releasedElsewhere = ReleaseMutex(h);
            error = GetLastError();
        }).join();
        EXPECT_EQ(releasedElsewhere, FALSE);
        EXPECT_EQ(error, ERROR_NOT_OWNER);

        // Worked count: creating with ownership gives 1, this wait gives 2, and one release leaves
        // 1, so another thread still times out. The second release gives 0, and a third fails.
        EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
        EXPECT_EQ(ReleaseMutex(h), TRUE);
        EXPECT_EQ(waitOnThread(h, 0), WAIT_TIMEOUT); // still held once
        EXPECT_EQ(ReleaseMutex(h), TRUE);
        EXPECT_EQ(ReleaseMutex(h), FALSE);
        EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
        CloseHandle(h);
    }
}

TEST_F(MutexTest, WaiterWakesWhenTheOwnerReleases)
{
    HANDLE h = CreateMutexA(nullptr, TRUE, nullptr);
    std::atomic<DWORD> result { 12345 };
    std::thread waiter([&] {
        result = WaitForSingleObject(h, INFINITE);
        ReleaseMutex(h);
    });
    // The sleep lets the waiter block; the unchanged sentinel shows it had not returned before the
    // release.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(result.load(), 12345u);
    ReleaseMutex(h);
    waiter.join();
    EXPECT_EQ(result.load(), WAIT_OBJECT_0);
    CloseHandle(h);
}

TEST_F(MutexTest, NamesAreKeptApart)
{
    const std::string longA(300, 'a');
    const std::string longB = std::string(299, 'a') + "b";
    // Each pair must give two distinct mutexes: a slash against its percent-escaped form, 300-byte
    // names that differ only in the last byte, and names that differ only in case. ERROR_SUCCESS
    // on the second create shows the two did not collide.
    const std::pair<std::string, std::string> pairs[] = {
        { "a/b", "a%2Fb" },
        { longA, longB },
        { "Case", "case" },
    };
    for (const auto& [x, y] : pairs) {
        HANDLE a = CreateMutexA(nullptr, FALSE, x.c_str());
        ASSERT_NE(a, nullptr) << x;
        HANDLE b = CreateMutexA(nullptr, FALSE, y.c_str());
        ASSERT_NE(b, nullptr) << y;
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << y;
        CloseHandle(a);
        CloseHandle(b);
    }
}

TEST_F(MutexTest, BadHandlesAndAnUnusableRuntimeFolderFail)
{
    // An arbitrary handle value and a handle that is already closed are both refused with
    // ERROR_INVALID_HANDLE.
    EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(0x1234), 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    HANDLE h = CreateMutexA(nullptr, FALSE, nullptr);
    EXPECT_EQ(CloseHandle(h), TRUE);
    EXPECT_EQ(CloseHandle(h), FALSE);
    EXPECT_EQ(ReleaseMutex(h), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    // With the runtime variable pointing at a regular file, there is no folder for the lock file,
    // so a named create returns null with an error set.
    WriteWholeFile(m_runtime.File("file"), "x");
    setenv("XDG_RUNTIME_DIR", m_runtime.File("file").c_str(), 1);
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, "nowhere"), nullptr);
    EXPECT_NE(GetLastError(), ERROR_SUCCESS);
}

} // namespace
