/*
 * Fills the old 32-bit memory record from GlobalMemoryStatusEx, clamping each 64-bit amount to
 * what a DWORD holds.
 */
#include "platform/sysinfo/LegacyMemory.h"

#include "platform/kernel/MemoryStatus.h"

#include <algorithm>
#include <cstring>

namespace {

// Clamps rather than truncates: 8 GiB (8589934592) becomes 4294967295, not 0.
DWORD Capped(DWORDLONG value)
{
    return static_cast<DWORD>(std::min<DWORDLONG>(value, 0xFFFFFFFFu));
}

} // namespace

void GlobalMemoryStatus(MEMORYSTATUS* lpBuffer)
{
    if (!lpBuffer)
        return;
    // Zeroed and sized before the query, so a failed GlobalMemoryStatusEx still leaves a record
    // whose length is 32 and all else 0.
    std::memset(lpBuffer, 0, sizeof *lpBuffer);
    lpBuffer->dwLength = sizeof *lpBuffer;
    MEMORYSTATUSEX ex {};
    ex.dwLength = sizeof ex;
    if (!GlobalMemoryStatusEx(&ex))
        return;
    lpBuffer->dwMemoryLoad = ex.dwMemoryLoad;
    lpBuffer->dwTotalPhys = Capped(ex.ullTotalPhys);
    lpBuffer->dwAvailPhys = Capped(ex.ullAvailPhys);
    lpBuffer->dwTotalPageFile = Capped(ex.ullTotalPageFile);
    lpBuffer->dwAvailPageFile = Capped(ex.ullAvailPageFile);
    lpBuffer->dwTotalVirtual = Capped(ex.ullTotalVirtual);
    lpBuffer->dwAvailVirtual = Capped(ex.ullAvailVirtual);
}
