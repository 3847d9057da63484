/*
 * Fills the Windows extended memory record from the Linux /proc/meminfo and /proc/self/status
 * texts. readMemInfo collects four kB counters into MemInfo and succeeds only when both MemTotal
 * and MemAvailable were seen with a nonzero total. GlobalMemoryStatusExFrom checks the record
 * length, derives the load, commit and virtual figures, and sets the last error. The lookup
 * function runs the same parse as a probe, so a caller gets a null function on a system where the
 * reading would fail.
 */
#include "platform/kernel/MemoryStatus.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct MemInfo {
    uint64_t total = 0, available = 0, swapTotal = 0, swapFree = 0;
    bool hasTotal = false, hasAvailable = false;
};

// Values in /proc/meminfo are in kB.
bool readMemInfo(const char* path, MemInfo& info)
{
    FILE* f = std::fopen(path, "re");
    if (!f)
        return false;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        char key[64];
        unsigned long long kb = 0;
        // The key is read up to the colon and bounded by the 64-byte buffer; a line that does not
        // yield both a key and a number is skipped.
        if (std::sscanf(line, "%63[^:]: %llu", key, &kb) != 2)
            continue;
        const uint64_t bytes = static_cast<uint64_t>(kb) * 1024;
        if (std::strcmp(key, "MemTotal") == 0) {
            info.total = bytes;
            info.hasTotal = true;
        } else if (std::strcmp(key, "MemAvailable") == 0) {
            info.available = bytes;
            info.hasAvailable = true;
        } else if (std::strcmp(key, "SwapTotal") == 0) {
            info.swapTotal = bytes;
        } else if (std::strcmp(key, "SwapFree") == 0) {
            info.swapFree = bytes;
        }
    }
    std::fclose(f);
    // Requiring total > 0 keeps the division that computes dwMemoryLoad from dividing by zero.
    return info.hasTotal && info.hasAvailable && info.total > 0;
}

uint64_t processVirtualSize()
{
    FILE* f = std::fopen("/proc/self/status", "re");
    if (!f)
        return 0;
    char line[256];
    uint64_t bytes = 0;
    while (std::fgets(line, sizeof line, f)) {
        unsigned long long kb = 0;
        // Only the first VmSize line counts; without one, or without the file, the size is 0.
        if (std::sscanf(line, "VmSize: %llu", &kb) == 1) {
            bytes = static_cast<uint64_t>(kb) * 1024;
            break;
        }
    }
    std::fclose(f);
    return bytes;
}

} // namespace

BOOL GlobalMemoryStatusExFrom(const char* meminfoPath, MEMORYSTATUSEX* buffer)
{
    if (!buffer || buffer->dwLength != sizeof(MEMORYSTATUSEX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    MemInfo info;
    if (!readMemInfo(meminfoPath, info)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // Available is clamped to total so that total - available cannot wrap below zero.
    const uint64_t available = info.available < info.total ? info.available : info.total;
    // The user half of the x86-64 and AArch64 address space (47 bits, less the guard page).
    const uint64_t totalVirtual = (uint64_t(1) << 47) - 4096;
    const uint64_t used = processVirtualSize();
    // Percent in use, rounded down: with 8 GiB total and 2 GiB available, 6 GiB * 100 / 8 GiB
    // gives 75.
    buffer->dwMemoryLoad = static_cast<DWORD>((info.total - available) * 100 / info.total);
    buffer->ullTotalPhys = info.total;
    buffer->ullAvailPhys = available;
    buffer->ullTotalPageFile = info.total + info.swapTotal;
    buffer->ullAvailPageFile = available + info.swapFree;
    buffer->ullTotalVirtual = totalVirtual;
    // When processVirtualSize returns 0, the whole user range is reported as available.
    buffer->ullAvailVirtual = used < totalVirtual ? totalVirtual - used : 0;
    buffer->ullAvailExtendedVirtual = 0;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* buffer)
{
    return GlobalMemoryStatusExFrom("/proc/meminfo", buffer);
}

GlobalMemoryStatusExProc LookupGlobalMemoryStatusEx()
{
    MemInfo info;
    return readMemInfo("/proc/meminfo", info) ? &GlobalMemoryStatusEx : nullptr;
}
