/*
 * Gives CPUID, the time-stamp counter and the Windows timing calls. On x86 builds the first two
 * use the real instructions; elsewhere they return zero and report no CPUID. The timing calls all
 * read the monotonic clock, so the performance counter counts nanoseconds at a frequency of 10^9.
 */
#include "platform/sysinfo/Processor.h"

#include <time.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define VUMBLE_X86 1
#endif

namespace {

int64_t MonotonicNanoseconds()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Seconds times 10^9 plus the nanoseconds, all in 64 bits.
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

} // namespace

#ifdef VUMBLE_X86

bool CpuidInstructionPresent()
{
    // The ID flag of EFLAGS: it can be flipped only where CPUID exists.
    constexpr unsigned long long IdFlag = 1ull << 21;
    const unsigned long long before = __readeflags();
    __writeeflags(before ^ IdFlag);
    const unsigned long long after = __readeflags();
    // Restores the flags as they were, whatever the flip did.
    __writeeflags(before);
    return ((before ^ after) & IdFlag) != 0;
}

TCpuidRegisters RunCpuid(DWORD Leaf)
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Subleaf 0 in ECX, as the header states.
    __cpuid_count(Leaf, 0, a, b, c, d);
    return { a, b, c, d };
}

uint64_t ReadTimeStampCounter()
{
    return __rdtsc();
}

#else

bool CpuidInstructionPresent()
{
    return false;
}

TCpuidRegisters RunCpuid(DWORD)
{
    return {};
}

uint64_t ReadTimeStampCounter()
{
    return 0;
}

#endif

BOOL QueryPerformanceCounter(int64_t* lpPerformanceCount)
{
    if (!lpPerformanceCount)
        return FALSE;
    *lpPerformanceCount = MonotonicNanoseconds();
    return TRUE;
}

BOOL QueryPerformanceFrequency(int64_t* lpFrequency)
{
    if (!lpFrequency)
        return FALSE;
    *lpFrequency = 1000000000;
    return TRUE;
}

DWORD timeGetTime()
{
    // The cast keeps the low 32 bits of the milliseconds, so the value wraps about every 49.7
    // days.
    return static_cast<DWORD>(MonotonicNanoseconds() / 1000000);
}
