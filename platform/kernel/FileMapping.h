#pragma once
// File mappings backed by memory (the Windows page file): POSIX shared memory for a named one, visible to
// every process of the user that opens the name, gone when the last of them closes it; an anonymous memory
// file for an unnamed one. A view keeps its mapping alive until it is unmapped.

#include "platform/kernel/Handles.h"

#include <cstddef>

constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD FILE_MAP_WRITE = 0x0002;
constexpr DWORD FILE_MAP_READ = 0x0004;
constexpr DWORD FILE_MAP_ALL_ACCESS = 0xF001F;

// Only memory-backed mappings: file must be INVALID_HANDLE_VALUE. A name that exists already opens that
// mapping at its own size, with GetLastError() == ERROR_ALREADY_EXISTS. A new mapping is zero-filled.
HANDLE CreateFileMappingA(HANDLE file, void* securityAttributes, DWORD protect, DWORD maximumSizeHigh,
    DWORD maximumSizeLow, const char* name);
// bytes 0 maps to the end. A view past the mapping's size fails with ERROR_ACCESS_DENIED instead of faulting.
void* MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD fileOffsetHigh, DWORD fileOffsetLow, size_t bytes);
BOOL UnmapViewOfFile(const void* baseAddress);
