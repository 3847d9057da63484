/*
 * Wraps a Win32 mutex handle. Each call stores GetLastError in LastError right after it, so
 * LastError holds the reason for the latest call, including ERROR_ALREADY_EXISTS after a creation
 * that succeeded.
 */
#include "support/USynchro.h"

#include "platform/kernel/Mutex.h"

THogeMutex::THogeMutex(bool InitialOwner, const char* Name)
{
    Handle = CreateMutexA(nullptr, InitialOwner ? TRUE : FALSE, Name);
    LastError = GetLastError();
}

THogeMutex::~THogeMutex()
{
    if (Handle)
        CloseHandle(Handle);
}

DWORD THogeMutex::WaitFor(DWORD Timeout)
{
    const DWORD result = WaitForSingleObject(Handle, Timeout);
    LastError = GetLastError();
    return result;
}

bool THogeMutex::Release()
{
    const bool released = ReleaseMutex(Handle) != FALSE;
    LastError = GetLastError();
    return released;
}
