/*
 * Checks how a meminfo-style text is read into a MEMORYSTATUSEX record, the inputs for which that
 * reading must fail, and the live query reached through LookupGlobalMemoryStatusEx.
 */
#include "platform/kernel/MemoryStatus.h"

#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

namespace {

TEST(MemoryStatus, ReadsTheRecordFromMeminfo)
{
    TTempDir dir;
    const std::string path = dir.File("meminfo");
    WriteWholeFile(path,
        "MemTotal:        8000000 kB\nMemFree:          100000 kB\nMemAvailable:    2000000 kB\n"
        "SwapTotal:       1000000 kB\nSwapFree:         500000 kB\n");
    // Worked numbers: the load is (8000000 - 2000000) / 8000000 = 75 percent, and the page-file
    // figures add swap to memory: 8000000 + 1000000 total and 2000000 + 500000 available.
    MEMORYSTATUSEX status {};
    status.dwLength = sizeof status;
    ASSERT_EQ(GlobalMemoryStatusExFrom(path.c_str(), &status), TRUE);
    EXPECT_EQ(status.ullTotalPhys, 8000000ull * 1024);
    EXPECT_EQ(status.ullAvailPhys, 2000000ull * 1024);
    EXPECT_EQ(status.dwMemoryLoad, 75u);
    EXPECT_EQ(status.ullTotalPageFile, 9000000ull * 1024);
    EXPECT_EQ(status.ullAvailPageFile, 2500000ull * 1024);
    EXPECT_GT(status.ullTotalVirtual, status.ullAvailVirtual);
}

TEST(MemoryStatus, FailsWithoutTheNeededFields)
{
    TTempDir dir;
    // Failing inputs are a missing MemTotal or MemAvailable, a zero total, an empty file, and a
    // dwLength of 32 that is smaller than the record. An available figure above the total is still
    // accepted.
    const struct {
        const char* text;
        DWORD length;
        BOOL ok;
    } cases[] = {
        { "MemTotal: 100 kB\nMemAvailable: 50 kB\n", 64, TRUE },
        { "MemTotal: 100 kB\nMemAvailable: 500 kB\n", 64, TRUE }, // read as all available
        { "MemTotal: 100 kB\n", 64, FALSE },
        { "MemAvailable: 50 kB\n", 64, FALSE },
        { "MemTotal: 0 kB\nMemAvailable: 0 kB\n", 64, FALSE },
        { "", 64, FALSE },
        { "MemTotal: 100 kB\nMemAvailable: 50 kB\n", 32, FALSE },
    };
    for (const auto& c : cases) {
        const std::string path = dir.File("meminfo");
        WriteWholeFile(path, c.text);
        MEMORYSTATUSEX status {};
        status.dwLength = c.length;
        EXPECT_EQ(GlobalMemoryStatusExFrom(path.c_str(), &status), c.ok) << c.text;
        // Whenever the reading is accepted, available never exceeds total, even in the case whose
        // MemAvailable is five times MemTotal.
        if (c.ok) {
            EXPECT_LE(status.ullAvailPhys, status.ullTotalPhys);
        }
    }
    MEMORYSTATUSEX status {};
    status.dwLength = sizeof status;
    EXPECT_EQ(GlobalMemoryStatusExFrom(dir.File("missing").c_str(), &status), FALSE);
}

TEST(MemoryStatus, ThisSystemTellsIt)
{
    // The live figures vary by machine, so they are checked only for plausible ranges.
    const GlobalMemoryStatusExProc query = LookupGlobalMemoryStatusEx();
    ASSERT_NE(query, nullptr);
    MEMORYSTATUSEX status {};
    status.dwLength = sizeof status;
    ASSERT_EQ(query(&status), TRUE);
    EXPECT_GT(status.ullTotalPhys, 0u);
    EXPECT_LE(status.ullAvailPhys, status.ullTotalPhys);
    EXPECT_LE(status.dwMemoryLoad, 100u);
}

} // namespace
