#pragma once
// The processor's own instructions and the system's clocks: CPUID and the time-stamp counter are real on
// x86 processors; elsewhere the processor reports no CPUID instruction.

#include "platform/kernel/WinTypes.h"

#include <cstdint>

struct TCpuidRegisters {
    DWORD EAX = 0;
    DWORD EBX = 0;
    DWORD ECX = 0;
    DWORD EDX = 0;
};

// True when bit 21 of the flags register can be toggled: the processor has the CPUID instruction.
bool CpuidInstructionPresent();
// The registers after CPUID with the leaf in EAX (and 0 in ECX); all zero without the instruction.
TCpuidRegisters RunCpuid(DWORD Leaf);
// The time-stamp counter (RDTSC); 0 without it.
uint64_t ReadTimeStampCounter();

// The high-resolution counter, in counts of QueryPerformanceFrequency per second; both always succeed.
BOOL QueryPerformanceCounter(int64_t* lpPerformanceCount);
BOOL QueryPerformanceFrequency(int64_t* lpFrequency);
// Milliseconds since the system started, wrapping at 2^32.
DWORD timeGetTime();
