#pragma once
// The handle table: a HANDLE names a kernel object of the layer. Areas derive their own objects from
// KernelObject and register them; a closed or unknown handle is refused with ERROR_INVALID_HANDLE.

#include "platform/kernel/WinTypes.h"

#include <memory>

class KernelObject {
public:
    KernelObject() = default;
    KernelObject(const KernelObject&) = delete;
    KernelObject& operator=(const KernelObject&) = delete;
    virtual ~KernelObject() = default;

    // WaitForSingleObject on the object; objects that cannot be waited on fail.
    virtual DWORD Wait(DWORD timeoutMs);
};

// Handles are never reused, so a stale handle cannot reach a newer object.
HANDLE RegisterHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);

template <class T> std::shared_ptr<T> LookupHandleAs(HANDLE handle)
{
    return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

// Removes the handle; the object goes when nothing uses it any more (a wait in progress keeps it).
BOOL CloseHandle(HANDLE handle);
DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs);
