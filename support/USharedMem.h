#pragma once
// A named block of shared memory: every process of the user that opens the same name sees the same bytes.

#include "platform/kernel/WinTypes.h"

#include <stdexcept>
#include <string>

// The system-error exception: the message names the failed call, ErrorCode holds the last-error code.
class EOSError : public std::runtime_error {
public:
    EOSError(const std::string& message, DWORD errorCode)
        : std::runtime_error(message)
        , ErrorCode(errorCode)
    {
    }
    DWORD ErrorCode;
};

class THogeSharedMem {
public:
    // Opens the block of that name, or creates it zero-filled with Size bytes. Throws EOSError
    // "CreateFileMapping" or "MapViewOfFile" (also when an existing block is smaller than Size), leaving
    // nothing open.
    THogeSharedMem(const std::string& Name, DWORD Size);
    ~THogeSharedMem();
    THogeSharedMem(const THogeSharedMem&) = delete;
    THogeSharedMem& operator=(const THogeSharedMem&) = delete;

    void* Memory = nullptr;
    HANDLE Handle = nullptr;
    DWORD Size = 0;
};
