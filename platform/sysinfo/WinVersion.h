#pragma once
// The Windows version query and what is looked up beside it: the version records, the native system
// information, the product information, the system metrics, the system folder and a module table for
// looking functions up by name at run time. Linux has no Windows version: the version query reports
// failure, so every caller takes its failure road.

#include "platform/kernel/WinTypes.h"

#include <cstdint>

using BYTE = uint8_t;
using HMODULE = void*;
// A function found by name; the caller casts it to its own type.
using FARPROC = void (*)();

constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize; // 148
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    char szCSDVersion[128]; // the service-pack text
};
static_assert(sizeof(OSVERSIONINFOA) == 148);

struct OSVERSIONINFOEXA {
    DWORD dwOSVersionInfoSize; // 156
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    char szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};
static_assert(sizeof(OSVERSIONINFOEXA) == 156);

constexpr BYTE VER_NT_WORKSTATION = 1;
constexpr BYTE VER_NT_DOMAIN_CONTROLLER = 2;
constexpr BYTE VER_NT_SERVER = 3;

constexpr WORD VER_SUITE_ENTERPRISE = 0x0002;
constexpr WORD VER_SUITE_DATACENTER = 0x0080;
constexpr WORD VER_SUITE_PERSONAL = 0x0200;
constexpr WORD VER_SUITE_BLADE = 0x0400;

constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
constexpr WORD PROCESSOR_ARCHITECTURE_ARM = 5;
constexpr WORD PROCESSOR_ARCHITECTURE_IA64 = 6;
constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;
constexpr WORD PROCESSOR_ARCHITECTURE_ARM64 = 12;
constexpr WORD PROCESSOR_ARCHITECTURE_UNKNOWN = 0xFFFF;

struct SYSTEM_INFO {
    WORD wProcessorArchitecture;
    WORD wReserved;
    DWORD dwPageSize;
    void* lpMinimumApplicationAddress;
    void* lpMaximumApplicationAddress;
    uintptr_t dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};

constexpr DWORD PRODUCT_UNDEFINED = 0;

constexpr int SM_SERVERR2 = 89;

// Takes an OSVERSIONINFOA (size 148) or an OSVERSIONINFOEXA (size 156) by its size field. FALSE here.
BOOL GetVersionExA(OSVERSIONINFOA* lpVersionInformation);
using GetVersionExAProc = BOOL (*)(OSVERSIONINFOA*);

// The processor architecture of the machine, its page size and processor count.
void GetNativeSystemInfo(SYSTEM_INFO* lpSystemInfo);
using GetNativeSystemInfoProc = void (*)(SYSTEM_INFO*);

// No Windows product here: PRODUCT_UNDEFINED and FALSE.
BOOL GetProductInfo(DWORD dwOSMajorVersion, DWORD dwOSMinorVersion, DWORD dwSpMajorVersion, DWORD dwSpMinorVersion,
    DWORD* pdwReturnedProductType);
using GetProductInfoProc = BOOL (*)(DWORD, DWORD, DWORD, DWORD, DWORD*);

// Only SM_SERVERR2 is known (0: this is no Windows Server 2003 R2); every other index gives 0.
int GetSystemMetrics(int nIndex);

// "kernel32" (any case, with or without ".dll") is the one module; it offers GetVersionExA,
// GetNativeSystemInfo and GetProductInfo. Any other name gives null with ERROR_FILE_NOT_FOUND.
HMODULE LoadLibraryA(const char* lpLibFileName);
// Null for a name the module does not offer.
FARPROC GetProcAddress(HMODULE hModule, const char* lpProcName);
BOOL FreeLibrary(HMODULE hLibModule);

// The folder of the system's shared libraries, without a trailing "/". Returns its length, or the size
// needed (with the terminator) when the buffer is too small.
UINT GetSystemDirectoryA(char* lpBuffer, UINT uSize);

// The family of system functions the runtime finds, as the runtime's platform id: the NT family, whose
// extended queries (GlobalMemoryStatusEx among them) this layer offers.
DWORD Win32Platform();
