/*
 * Maps handle values to shared KernelObject pointers in one process-wide table under a mutex.
 * RegisterHandle adds an object, LookupHandle and WaitForSingleObject fetch a reference, and
 * CloseHandle removes the entry.
 */
#include "platform/kernel/Handles.h"

#include <mutex>
#include <unordered_map>

namespace {

struct HandleTable {
    std::mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
    uintptr_t next = 1;
};

HandleTable& table()
{
    // Never destroyed: handles may still be closed from static destructors and exiting threads.
    static HandleTable* t = new HandleTable;
    return *t;
}

} // namespace

// The default for objects that cannot be waited on: WAIT_FAILED with ERROR_INVALID_HANDLE.
DWORD KernelObject::Wait(DWORD)
{
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
}

HANDLE RegisterHandle(std::shared_ptr<KernelObject> object)
{
    if (!object)
        return nullptr;
    HandleTable& t = table();
    std::lock_guard lock(t.lock);
    // Values are multiples of 4 from 4 up (4, 8, 12), so a handle is never null and, as next only
    // grows, never reused.
    const uintptr_t value = t.next++ * 4;
    t.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle)
{
    HandleTable& t = table();
    std::lock_guard lock(t.lock);
    const auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == t.objects.end() ? nullptr : it->second;
}

BOOL CloseHandle(HANDLE handle)
{
    std::shared_ptr<KernelObject> object;
    {
        HandleTable& t = table();
        std::lock_guard lock(t.lock);
        const auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
        if (it == t.objects.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        object = std::move(it->second);
        t.objects.erase(it);
    }
    // The object may go here, outside the table's lock: its destructor can take locks of its own.
    object.reset();
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs)
{
    // The returned reference keeps the object alive for the wait even if another thread closes the
    // handle meanwhile.
    const auto object = LookupHandle(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return object->Wait(timeoutMs);
}
