#pragma once
// A critical section and a mutex as objects. Neither throws.

#include "platform/kernel/WinTypes.h"

#include <atomic>
#include <mutex>

class THogeCriticalSection {
public:
    THogeCriticalSection() = default;
    THogeCriticalSection(const THogeCriticalSection&) = delete;
    THogeCriticalSection& operator=(const THogeCriticalSection&) = delete;

private:
    std::recursive_mutex m_section;
};

class THogeMutex {
public:
    // Name null: an unnamed mutex. A failed creation leaves Handle null and the reason in LastError;
    // LastError is ERROR_ALREADY_EXISTS (183) when a mutex of that name existed already.
    THogeMutex(bool InitialOwner, const char* Name);
    ~THogeMutex();
    THogeMutex(const THogeMutex&) = delete;
    THogeMutex& operator=(const THogeMutex&) = delete;

    // WAIT_OBJECT_0, WAIT_ABANDONED, WAIT_TIMEOUT or WAIT_FAILED. Timeout in ms, INFINITE to wait without limit.
    DWORD WaitFor(DWORD Timeout);
    // False when this thread does not own the mutex (LastError ERROR_NOT_OWNER).
    bool Release();

    HANDLE Handle = nullptr;
    // The last-error code right after each call this object makes. Atomic: a lock is waited for and released
    // from several threads.
    std::atomic<DWORD> LastError { ERROR_SUCCESS };
};
