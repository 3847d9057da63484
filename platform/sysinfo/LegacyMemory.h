#pragma once
// The memory status of the old systems, in 32-bit fields: amounts above 4 GiB read as 0xFFFFFFFF, as on
// those systems.

#include "platform/kernel/WinTypes.h"

struct MEMORYSTATUS {
    DWORD dwLength; // 32
    DWORD dwMemoryLoad;
    DWORD dwTotalPhys;
    DWORD dwAvailPhys;
    DWORD dwTotalPageFile;
    DWORD dwAvailPageFile;
    DWORD dwTotalVirtual;
    DWORD dwAvailVirtual;
};
static_assert(sizeof(MEMORYSTATUS) == 32);

// Leaves the record zero when the status cannot be read.
void GlobalMemoryStatus(MEMORYSTATUS* lpBuffer);
