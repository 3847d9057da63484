/*
 * Creates or opens a named mapping backed by the page file and maps all Size bytes of it. If
 * mapping fails, the constructor closes the handle itself, so the destructor frees only what is
 * still set.
 */
#include "support/USharedMem.h"

#include "platform/kernel/FileMapping.h"

THogeSharedMem::THogeSharedMem(const std::string& Name, DWORD Size)
    : Size(Size)
{
    Handle = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, Size, Name.c_str());
    if (!Handle)
        throw EOSError("CreateFileMapping", GetLastError());
    Memory = MapViewOfFile(Handle, FILE_MAP_ALL_ACCESS, 0, 0, Size);
    if (!Memory) {
        // The error is read before CloseHandle, which could overwrite it.
        const DWORD error = GetLastError();
        CloseHandle(Handle);
        Handle = nullptr;
        throw EOSError("MapViewOfFile", error);
    }
}

THogeSharedMem::~THogeSharedMem()
{
    if (Memory)
        UnmapViewOfFile(Memory);
    if (Handle)
        CloseHandle(Handle);
}
