#pragma once
// The extended memory status, found at start so that the program also runs where the system cannot tell it.

#include "platform/kernel/MemoryStatus.h"

// FALSE when the query is absent on this system; else its own result. The caller sets dwLength to 64 first.
BOOL GlobalMemoryStatusExDyn(MEMORYSTATUSEX& Status);
