/*
 * Checks the processor queries against what Linux reports: the CPUID vendor string and
 * time-stamp-counter bit against /proc/cpuinfo, and the performance counter, millisecond timer and
 * time-stamp counter for forward motion across a 50 ms sleep.
 */
#include "platform/sysinfo/Processor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

// The first value of a field of /proc/cpuinfo, or "".
std::string CpuInfo(const std::string& field)
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) != 0)
            continue;
        const size_t colon = line.find(':');
        // Skips the colon and the single space after it; a matching line with no colon gives an
        // empty string.
        return colon == std::string::npos ? std::string() : line.substr(colon + 2);
    }
    return {};
}

TEST(ProcessorTest, CpuidReportsTheVendorTheSystemNames)
{
    const std::string vendor = CpuInfo("vendor_id");
    // No vendor_id field means a processor without CPUID, so the query must say absent before the
    // test is skipped.
    if (vendor.empty()) {
        EXPECT_FALSE(CpuidInstructionPresent());
        GTEST_SKIP() << "not an x86 processor";
    }
    ASSERT_TRUE(CpuidInstructionPresent());
    const TCpuidRegisters leaf0 = RunCpuid(0);
    EXPECT_GE(leaf0.EAX, 1u);
    // Leaf 0 gives the twelve vendor characters in EBX, EDX, ECX order; the zeroed thirteenth byte
    // terminates them.
    char name[13] = {};
    std::memcpy(name, &leaf0.EBX, 4);
    std::memcpy(name + 4, &leaf0.EDX, 4);
    std::memcpy(name + 8, &leaf0.ECX, 4);
    EXPECT_EQ(std::string(name), vendor);

    const bool tsc = (" " + CpuInfo("flags") + " ").find(" tsc ") != std::string::npos;
    // Bit 0x10 of leaf 1 EDX must agree with whether tsc is in the flags.
    EXPECT_EQ((RunCpuid(1).EDX & 0x10) != 0, tsc);
}

TEST(ProcessorTest, CountersMoveForward)
{
    int64_t frequency = 0;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    // A fixed frequency of 1e9 makes one tick a nanosecond, so 50 ms is at least 50,000,000 ticks;
    // 49 ms allows for timer rounding.
    EXPECT_EQ(frequency, 1000000000);
    int64_t q1 = 0, q2 = 0;
    ASSERT_TRUE(QueryPerformanceCounter(&q1));
    const DWORD t1 = timeGetTime();
    const uint64_t c1 = ReadTimeStampCounter();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(QueryPerformanceCounter(&q2));
    const DWORD t2 = timeGetTime();
    const uint64_t c2 = ReadTimeStampCounter();
    EXPECT_GE(q2 - q1, 50 * 1000000);
    EXPECT_GE(static_cast<DWORD>(t2 - t1), 49u);
    if (CpuidInstructionPresent()) {
        EXPECT_GT(c2, c1);
    }
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));
}

} // namespace
