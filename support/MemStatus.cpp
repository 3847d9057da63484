#include "support/MemStatus.h"

namespace {
// Looked up once at start, before any thread runs.
const GlobalMemoryStatusExProc g_globalMemoryStatusEx = LookupGlobalMemoryStatusEx();
} // namespace

BOOL GlobalMemoryStatusExDyn(MEMORYSTATUSEX& Status)
{
    if (!g_globalMemoryStatusEx)
        return FALSE;
    return g_globalMemoryStatusEx(&Status);
}
