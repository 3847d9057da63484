/*
 * Answers Windows version and system queries on Linux. The version and product queries return
 * FALSE on every path. The native system information comes from uname and sysconf. A one-module
 * table maps "kernel32" to a handle and three names to the functions here. The handle is only an
 * address that LoadLibraryA, GetProcAddress and FreeLibrary compare against; nothing is loaded or
 * freed.
 */
#include "platform/sysinfo/WinVersion.h"

#include "platform/text/Ascii.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>

namespace {

// The one module of the table; its handle is the address of this object.
int g_kernel32;

bool IsKernel32(std::string_view name)
{
    return platform::AsciiEqualNoCase(name, "kernel32") || platform::AsciiEqualNoCase(name, "kernel32.dll");
}

// Maps uname's machine name to the Windows architecture constant; unknown names and a failed uname
// give PROCESSOR_ARCHITECTURE_UNKNOWN.
WORD MachineArchitecture()
{
    utsname u {};
    if (uname(&u) != 0)
        return PROCESSOR_ARCHITECTURE_UNKNOWN;
    const std::string_view machine = u.machine;
    if (machine == "x86_64")
        return PROCESSOR_ARCHITECTURE_AMD64;
    // Checked before the "arm" prefix below, so "arm64" is not taken for 32-bit ARM.
    if (machine == "aarch64" || machine == "arm64")
        return PROCESSOR_ARCHITECTURE_ARM64;
    if (machine == "ia64")
        return PROCESSOR_ARCHITECTURE_IA64;
    // Matches i386 through i686: four characters, 'i', any digit, then "86".
    if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86")
        return PROCESSOR_ARCHITECTURE_INTEL;
    if (machine.starts_with("arm"))
        return PROCESSOR_ARCHITECTURE_ARM;
    return PROCESSOR_ARCHITECTURE_UNKNOWN;
}

} // namespace

BOOL GetVersionExA(OSVERSIONINFOA* lpVersionInformation)
{
    // A null record, or a size that fits neither record, is ERROR_INVALID_PARAMETER; a well-formed
    // call still fails, with ERROR_FILE_NOT_FOUND.
    if (!lpVersionInformation
        || (lpVersionInformation->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)
            && lpVersionInformation->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXA))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
}

void GetNativeSystemInfo(SYSTEM_INFO* lpSystemInfo)
{
    if (!lpSystemInfo)
        return;
    // Every field not set below stays zero: the address bounds, the processor mask, type, level
    // and revision.
    std::memset(lpSystemInfo, 0, sizeof *lpSystemInfo);
    lpSystemInfo->wProcessorArchitecture = MachineArchitecture();
    const long page = sysconf(_SC_PAGESIZE);
    // Falls back to 4096 when sysconf reports no page size; the processor count falls back to 1
    // the same way.
    lpSystemInfo->dwPageSize = page > 0 ? static_cast<DWORD>(page) : 4096;
    lpSystemInfo->dwAllocationGranularity = 65536;
    const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    lpSystemInfo->dwNumberOfProcessors = cpus > 0 ? static_cast<DWORD>(cpus) : 1;
}

BOOL GetProductInfo(DWORD, DWORD, DWORD, DWORD, DWORD* pdwReturnedProductType)
{
    if (pdwReturnedProductType)
        *pdwReturnedProductType = PRODUCT_UNDEFINED;
    return FALSE;
}

int GetSystemMetrics(int)
{
    return 0;
}

HMODULE LoadLibraryA(const char* lpLibFileName)
{
    if (!lpLibFileName || !IsKernel32(lpLibFileName)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    // The handle is only the address of g_kernel32, which GetProcAddress and FreeLibrary compare
    // against.
    return &g_kernel32;
}

FARPROC GetProcAddress(HMODULE hModule, const char* lpProcName)
{
    if (hModule != &g_kernel32 || !lpProcName)
        return nullptr;
    const std::string_view name = lpProcName;
    if (name == "GetVersionExA")
        return reinterpret_cast<FARPROC>(&GetVersionExA);
    if (name == "GetNativeSystemInfo")
        return reinterpret_cast<FARPROC>(&GetNativeSystemInfo);
    if (name == "GetProductInfo")
        return reinterpret_cast<FARPROC>(&GetProductInfo);
    return nullptr;
}

BOOL FreeLibrary(HMODULE hLibModule)
{
    // TRUE for the kernel32 handle only; nothing is released, so the handle stays valid after
    // this.
    return hLibModule == &g_kernel32 ? TRUE : FALSE;
}

UINT GetSystemDirectoryA(char* lpBuffer, UINT uSize)
{
    static constexpr std::string_view folder = "/usr/lib";
    // "/usr/lib" is 8 bytes, so the buffer needs at least 9: with uSize 8 or less, or no buffer,
    // the call returns 9 and writes nothing.
    if (!lpBuffer || uSize <= folder.size())
        return static_cast<UINT>(folder.size() + 1);
    std::memcpy(lpBuffer, folder.data(), folder.size());
    lpBuffer[folder.size()] = '\0';
    // The length without the terminator, 8, tells success from the too-small answer of 9.
    return static_cast<UINT>(folder.size());
}

DWORD Win32Platform()
{
    return VER_PLATFORM_WIN32_NT;
}
