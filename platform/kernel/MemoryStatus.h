#pragma once
// The extended memory status, read from /proc/meminfo into the Windows record.

#include "platform/kernel/WinTypes.h"

struct MEMORYSTATUSEX {
    DWORD dwLength; // the caller sets it to sizeof(MEMORYSTATUSEX), 64
    DWORD dwMemoryLoad; // percent of physical memory in use
    DWORDLONG ullTotalPhys;
    DWORDLONG ullAvailPhys;
    DWORDLONG ullTotalPageFile; // commit limit: physical memory and swap
    DWORDLONG ullAvailPageFile;
    DWORDLONG ullTotalVirtual; // user address space of this process
    DWORDLONG ullAvailVirtual;
    DWORDLONG ullAvailExtendedVirtual;
};
static_assert(sizeof(MEMORYSTATUSEX) == 64);

using GlobalMemoryStatusExProc = BOOL (*)(MEMORYSTATUSEX* buffer);

// The function, or null when this system cannot tell (no readable /proc/meminfo with MemTotal and
// MemAvailable): what looking up "GlobalMemoryStatusEx" in the system library gives.
GlobalMemoryStatusExProc LookupGlobalMemoryStatusEx();

// FALSE with ERROR_INVALID_PARAMETER when dwLength is not 64, FALSE when the status cannot be read.
BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* buffer);

// The same reading from another meminfo text, for tests.
BOOL GlobalMemoryStatusExFrom(const char* meminfoPath, MEMORYSTATUSEX* buffer);
