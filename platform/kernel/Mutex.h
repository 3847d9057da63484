#pragma once
// Mutexes with the Windows behaviour: recursive, owned by a thread, released only by their owner
// (ERROR_NOT_OWNER otherwise), abandoned when the owner goes without releasing (WAIT_ABANDONED to the next
// taker). A named one is one mutex for every thread and process of the user that opens the name; it lives
// while any of them holds a handle. Wait with WaitForSingleObject, close with CloseHandle (Handles.h).

#include "platform/kernel/Handles.h"

// Name null or empty: an unnamed mutex. A name that exists already gives a handle to that mutex with
// GetLastError() == ERROR_ALREADY_EXISTS, and initialOwner is then ignored. Null on failure.
HANDLE CreateMutexA(void* securityAttributes, BOOL initialOwner, const char* name);
BOOL ReleaseMutex(HANDLE mutex);
