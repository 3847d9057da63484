/*
 * Gathers the machine facts shown in the bug report and about box and turns each into a short
 * text. The Windows edition is built in two steps: ReadWindowsVersionFacts fills a
 * TWindowsVersionFacts from the version queries, looking up newer kernel32 functions by name, and
 * WindowsVersionName picks a name from it through the per-family helpers in the anonymous
 * namespace. The other routines each read one source: the registry, a system file's version
 * resource, CPUID with the time-stamp counter, or the memory status. All of them except
 * GetIEVersion catch std::exception and turn it into Unknown() or an empty text.
 */
#include "dialogs/SysInfo.h"

#include "platform/kernel/ProgramFile.h"
#include "platform/registry/Registry.h"
#include "platform/sysinfo/LegacyMemory.h"
#include "platform/sysinfo/Processor.h"
#include "platform/text/CodePage.h"
#include "support/FileVerInfo.h"
#include "support/MemStatus.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string_view>
#include <vector>

namespace {

// Written in UTF-8; what the routines give is in the system code page.
std::string Unknown()
{
    // Converted on each call, so the text follows the code page the system has when the routine
    // runs.
    return platform::Utf8ToCodePage(UnknownValueText);
}

// Both numbers are cast to int to match the %d conversions the callers pass, and snprintf cuts
// anything past 63 characters; e.g. 4 and 0 with "NT%d.%d " give "NT4.0 ".
std::string Format(const char* format, DWORD a, DWORD b)
{
    char text[64];
    std::snprintf(text, sizeof text, format, static_cast<int>(a), static_cast<int>(b));
    return text;
}

// Blanks and control characters off both ends.
std::string Trimmed(const char* text, size_t size)
{
    // szCSDVersion need not be terminated inside its array, so strnlen caps the length at size.
    // The casts to unsigned char stop bytes above 127, such as code-page lead bytes, from counting
    // as blanks; as signed chars they would be negative and would be stripped.
    std::string_view s(text, strnlen(text, size));
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return std::string(s);
}

// The fallback name is the version numbers, plus the product type for NT 5 and later, or for NT 4
// whose service pack text contains a '6'. E.g. 4.0 with "Service Pack 6" on a workstation gives
// "NT4.0 WorkStation", and the same with "Service Pack 5" gives "NT4.0 ".
std::string GenericForm(const TWindowsVersionFacts& f, const std::string& servicePack)
{
    const DWORD major = f.Basic.dwMajorVersion;
    std::string result = Format("NT%d.%d ", major, f.Basic.dwMinorVersion);
    const bool kind = major >= 5 || (major == 4 && servicePack.find('6') != std::string::npos);
    if (kind)
        result += f.Extended.wProductType == VER_NT_WORKSTATION ? "WorkStation" : "Server";
    return result;
}

std::string Windows9x(const TWindowsVersionFacts& f)
{
    // Only the low 16 bits of the build number are compared. E.g. minor 0 with build 1212 gives
    // "95 OSR2.1", and minor 10 with build 2222 gives "98 Second Edition".
    const DWORD build = f.Basic.dwBuildNumber & 0xFFFF;
    switch (f.Basic.dwMinorVersion) {
    case 0:
        if (build == 1111)
            return "95 OSR2";
        if (build == 1212 || build == 1213)
            return "95 OSR2.1";
        if (build >= 1214 && build <= 9999)
            return "95 OSR2.5";
        return "95";
    case 10:
        return build >= 2222 && build <= 9999 ? "98 Second Edition" : "98";
    case 90:
        return "Me";
    default:
        // An unrecognised 9x minor version adds nothing, leaving "Windows" plus any service pack.
        return {};
    }
}

// The native architecture, not the one this process runs under, picks the Itanium and x64 names.
// Within each group Datacenter is tested before Enterprise, so a suite mask with both bits names
// Datacenter.
std::string Server2003Edition(const TWindowsVersionFacts& f)
{
    const WORD suite = f.Extended.wSuiteMask;
    switch (f.NativeArchitecture) {
    case PROCESSOR_ARCHITECTURE_IA64:
        if (suite & VER_SUITE_DATACENTER)
            return "Datacenter Edition for Itanium-based Systems";
        if (suite & VER_SUITE_ENTERPRISE)
            return "Enterprise Edition for Itanium-based Systems";
        return "Standard Edition for Itanium-based Systems";
    case PROCESSOR_ARCHITECTURE_AMD64:
        if (suite & VER_SUITE_DATACENTER)
            return "Datacenter x64 Edition";
        if (suite & VER_SUITE_ENTERPRISE)
            return "Enterprise x64 Edition";
        return "Standard x64 Edition";
    default:
        if (suite & VER_SUITE_DATACENTER)
            return "Datacenter Edition";
        if (suite & VER_SUITE_ENTERPRISE)
            return "Enterprise Edition";
        if (suite & VER_SUITE_BLADE)
            return "Web Edition";
        return "Standard Edition";
    }
}

std::string WindowsNT5(const TWindowsVersionFacts& f, const std::string& servicePack)
{
    const BYTE type = f.Extended.wProductType;
    // On minor 1 a server product type names Server 2003. Minor 2 covers XP x64 on AMD64
    // workstations and the Server 2003 family, which gets "R2 " when ServerR2 is set.
    switch (f.Basic.dwMinorVersion) {
    case 0:
        return std::string("2000 ") + (type == VER_NT_WORKSTATION ? "Professional" : "Server");
    case 1:
        if (type != VER_NT_WORKSTATION)
            return "Server 2003";
        return std::string("XP ") + (f.Extended.wSuiteMask & VER_SUITE_PERSONAL ? "Home Edition" : "Professional");
    case 2:
        if (type == VER_NT_WORKSTATION && f.NativeArchitecture == PROCESSOR_ARCHITECTURE_AMD64)
            return "XP Professional x64 Edition";
        if (type == VER_NT_DOMAIN_CONTROLLER || type == VER_NT_SERVER)
            return std::string("Server 2003 ") + (f.ServerR2 ? "R2 " : "") + Server2003Edition(f);
        // A minor-2 workstation that is not AMD64 has no name here, so it gets the generic numeric
        // form.
        return GenericForm(f, servicePack);
    default:
        return GenericForm(f, servicePack);
    }
}

// Maps the value from GetProductInfo to a client edition; any unlisted value, including 0 when the
// function is absent, gives an empty suffix.
const char* ClientEdition(DWORD product)
{
    switch (product) {
    case 1:
        return "Ultimate";
    case 2:
        return "Home Basic";
    case 3:
        return "Home Premium";
    case 4:
        return "Enterprise Edition";
    case 5:
        return "Home Basic N";
    case 6:
        return "Business";
    case 11:
        return "Starter Edition";
    case 16:
        return "Business N";
    default:
        return "";
    }
}

// Maps the value to a server edition in the same way; unlisted values give an empty suffix.
const char* ServerEdition(DWORD product)
{
    switch (product) {
    case 7:
        return "Standard Edition";
    case 8:
        return "Datacenter Edition";
    case 9:
        return "Small Business Server";
    case 10:
        return "Enterprise Edition";
    case 12:
        return "Datacenter Edition(Core)";
    case 13:
        return "Standard Edition(Core)";
    case 14:
        return "Enterprise Edition(Core)";
    case 15:
        return "Enterprise Edition for Itanium-based Systems";
    case 17:
        return "Web Server Edition";
    case 18:
        return "Cluster Server Edition";
    case 19:
        return "Home Server Edition";
    case 20:
        return "Storage Server Express Edition";
    case 21:
        return "Storage Server Standard Edition";
    case 22:
        return "Storage Server Workgroup Edition";
    case 23:
        return "Storage Server Enterprise Edition";
    case 24:
        return "for Small Business Edition";
    case 25:
        return "Small Business Server Premium Edition";
    default:
        return "";
    }
}

std::string WindowsNT6(const TWindowsVersionFacts& f, const std::string& servicePack)
{
    const DWORD minor = f.Basic.dwMinorVersion;
    // Minor versions 2 and above fall back to the generic numeric form.
    if (minor >= 2)
        return GenericForm(f, servicePack);
    std::string result;
    // The product type picks the client or server table, and minor 0 or 1 picks the release. E.g.
    // minor 1 on a workstation with ProductInfo 1 on AMD64 gives " 7 Ultimate(x64)".
    if (f.Extended.wProductType == VER_NT_WORKSTATION)
        result = std::string(minor == 0 ? " Vista " : " 7 ") + ClientEdition(f.ProductInfo);
    else
        result = std::string(minor == 0 ? "Server 2008 " : "Server 2008 R2 ") + ServerEdition(f.ProductInfo);
    if (f.NativeArchitecture == PROCESSOR_ARCHITECTURE_IA64)
        result += "(IA64)";
    else if (f.NativeArchitecture == PROCESSOR_ARCHITECTURE_AMD64)
        result += "(x64)";
    return result;
}

// Looks a kernel32 function up by name, as the system's code does for functions older systems lack.
template <typename Proc> Proc Kernel32Proc(const char* name, HMODULE& module)
{
    // module is set even when the name lookup fails, so callers free it whenever it is non-null.
    // The returned pointer is used before that FreeLibrary, which is why each caller calls through
    // it inside its if.
    module = LoadLibraryA("kernel32");
    return module ? reinterpret_cast<Proc>(GetProcAddress(module, name)) : nullptr;
}

std::string FileVersionOf(const std::string& path)
{
    TFileVerInfo info;
    info.SetFileName(path);
    return info.Valid() ? info.GetFileVersion() : Unknown();
}

} // namespace

TWindowsVersionFacts ReadWindowsVersionFacts()
{
    TWindowsVersionFacts f;
    // The size field tells the API which structure layout to fill; a failure leaves Read false and
    // every other field at its default.
    f.Basic.dwOSVersionInfoSize = sizeof f.Basic;
    f.Read = GetVersionExA(&f.Basic) != FALSE;
    if (!f.Read)
        return f;

    HMODULE module = nullptr;
    // A second query fills the extended structure. If it fails, Extended is zeroed, so later tests
    // of product type and suite mask see zeros rather than partial data.
    if (auto getVersionEx = Kernel32Proc<GetVersionExAProc>("GetVersionExA", module)) {
        f.Extended.dwOSVersionInfoSize = sizeof f.Extended;
        if (!getVersionEx(reinterpret_cast<OSVERSIONINFOA*>(&f.Extended)))
            std::memset(&f.Extended, 0, sizeof f.Extended);
    }
    if (module)
        FreeLibrary(module);

    // NativeArchitecture stays 0 when the function is absent.
    if (auto getNativeSystemInfo = Kernel32Proc<GetNativeSystemInfoProc>("GetNativeSystemInfo", module)) {
        SYSTEM_INFO info {};
        getNativeSystemInfo(&info);
        f.NativeArchitecture = info.wProcessorArchitecture;
    }
    if (module)
        FreeLibrary(module);

    if (auto getProductInfo = Kernel32Proc<GetProductInfoProc>("GetProductInfo", module)) {
        DWORD product = 0;
        // The service-pack major and minor are passed as 0. ProductInfo stays 0 when the function
        // is absent.
        getProductInfo(f.Basic.dwMajorVersion, f.Basic.dwMinorVersion, 0, 0, &product);
        f.ProductInfo = product;
    }
    if (module)
        FreeLibrary(module);

    // Read on every system but used only by the Server 2003 branch for "R2 ".
    f.ServerR2 = GetSystemMetrics(SM_SERVERR2) != 0;
    return f;
}

std::string WindowsVersionName(const TWindowsVersionFacts& f)
{
    if (!f.Read)
        return {};
    std::string result = "Windows";
    // Trimmed once and shared: GenericForm searches it for '6', and it is appended in brackets at
    // the end. E.g. "Service Pack 2 " ends the name with " [Service Pack 2]".
    const std::string servicePack = Trimmed(f.Basic.szCSDVersion, sizeof f.Basic.szCSDVersion);
    switch (f.Basic.dwPlatformId) {
    case VER_PLATFORM_WIN32s:
        result += Format("%d.%d(Win32s)", f.Basic.dwMajorVersion, f.Basic.dwMinorVersion);
        break;
    case VER_PLATFORM_WIN32_WINDOWS:
        result += Windows9x(f);
        break;
    case VER_PLATFORM_WIN32_NT:
        if (f.Basic.dwMajorVersion == 5)
            result += WindowsNT5(f, servicePack);
        else if (f.Basic.dwMajorVersion == 6)
            result += WindowsNT6(f, servicePack);
        else
            result += GenericForm(f, servicePack);
        break;
    // An unknown platform id leaves "Windows" followed only by the service pack.
    default:
        break;
    }
    if (!servicePack.empty())
        result += " [" + servicePack + "]";
    return result;
}

std::string GetWindowsVersionName()
{
    try {
        return WindowsVersionName(ReadWindowsVersionFacts());
    } catch (const std::exception&) {
        return {};
    }
}

std::string GetIEVersion()
{
    HKEY key = nullptr;
    // A missing key gives Unknown(); once the key is open, every path reaches RegCloseKey below.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return Unknown();
    std::string result;
    DWORD type = REG_NONE;
    DWORD size = 0;
    // The first query asks only for the size. A missing or zero-length value leaves result empty.
    if (RegQueryValueExA(key, "version", nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size > 0) {
        if (type != REG_SZ && type != REG_EXPAND_SZ) {
            result = Unknown();
        } else {
            std::vector<BYTE> data(size);
            // strnlen stops at the first terminator within the reported size, so the trailing null
            // the registry stores is not copied into the text.
            if (RegQueryValueExA(key, "version", nullptr, &type, data.data(), &size) == ERROR_SUCCESS)
                result.assign(reinterpret_cast<const char*>(data.data()),
                    strnlen(reinterpret_cast<const char*>(data.data()), size));
            else
                result = Unknown();
        }
    }
    RegCloseKey(key);
    return result;
}

std::string GetWSHVersion()
{
    try {
        char folder[261] = {};
        // GetSystemDirectoryA returns 0 on failure and the size it needs when the buffer is too
        // small, so both cases mean there is no usable folder.
        const UINT length = GetSystemDirectoryA(folder, sizeof folder);
        if (length == 0 || length >= sizeof folder)
            return Unknown();
        const std::string path = std::string(folder) + "/" + "vbscript.dll";
        std::error_code ec;
        // The error_code overload keeps a missing or unreadable file from throwing; Unknown() is
        // returned instead.
        if (!std::filesystem::is_regular_file(path, ec))
            return Unknown();
        return FileVersionOf(path);
    } catch (const std::exception&) {
        return Unknown();
    }
}

std::string GetAppFileVersion()
{
    try {
        // An empty path means the program's own file name could not be found.
        const std::string self = ProgramFilePath();
        if (self.empty())
            return Unknown();
        return FileVersionOf(self);
    } catch (const std::exception&) {
        return Unknown();
    }
}

int ExecuteCPUID(DWORD Leaf, DWORD& EAX, DWORD& EBX, DWORD& ECX, DWORD& EDX)
{
    // Leaf 0 always runs first because its EAX holds the highest standard leaf. A request for leaf
    // 0 reuses that result instead of running CPUID again.
    if (!CpuidInstructionPresent())
        return 1;
    const TCpuidRegisters leaf0 = RunCpuid(0);
    if (static_cast<int32_t>(Leaf) > static_cast<int32_t>(leaf0.EAX))
        return 2;
    const TCpuidRegisters r = Leaf == 0 ? leaf0 : RunCpuid(Leaf);
    EAX = r.EAX;
    EBX = r.EBX;
    ECX = r.ECX;
    EDX = r.EDX;
    return 0;
}

bool IsTSCAvailable()
{
    DWORD a = 0, b = 0, c = 0, d = 0;
    // A highest standard leaf of 0 means leaf 1 does not exist, so the flag cannot be read.
    if (ExecuteCPUID(0, a, b, c, d) != 0 || a == 0)
        return false;
    if (ExecuteCPUID(1, a, b, c, d) != 0)
        return false;
    // Bit 4 of EDX from leaf 1 is the time-stamp-counter feature flag.
    return (d & 0x10) != 0;
}

std::string CPUSpeedText(int64_t Hz)
{
    if (Hz <= 0)
        return Unknown();
    // Rounds to the nearest megahertz; e.g. 2 399 600 000 Hz gives 2399.6, which rounds to
    // "2400MHz".
    const long long mhz = std::llround(static_cast<double>(Hz) / 1000000.0);
    return (mhz == 0 ? std::string() : std::to_string(mhz)) + "MHz";
}

std::string GetCPUSpeed()
{
    try {
        int64_t clock = 0;
        DWORD a = 0, b = 0, c = 0, d = 0;
        // Processors with the processor-information leaf tell their clock; the others are timed for a second.
        if (ExecuteCPUID(0x80860000u, a, b, c, d) == 0 && a > 0x80860000u) {
            // The following leaf's ECX is taken as the clock in megahertz, hence the factor of a
            // million.
            ExecuteCPUID(0x80860001u, a, b, c, d);
            clock = static_cast<int64_t>(c) * 1000000;
        } else if (IsTSCAvailable()) {
            int64_t q1 = 0, q2 = 0, q3 = 0, frequency = 0;
            // Two back-to-back counter reads measure the cost of one read, so (q3 - q2) - (q2 -
            // q1) removes that overhead from the timed span.
            QueryPerformanceCounter(&q1);
            QueryPerformanceCounter(&q2);
            const uint64_t c1 = ReadTimeStampCounter();
            const DWORD t0 = timeGetTime();
            const DWORD t1 = timeGetTime();
            // Busy-waits one second on the multimedia timer. The unsigned subtraction stays
            // correct when the timer wraps around.
            while (static_cast<DWORD>(timeGetTime() - t1) < 1000) { }
            const DWORD t2 = timeGetTime();
            const uint64_t c2 = ReadTimeStampCounter();
            QueryPerformanceCounter(&q3);
            QueryPerformanceFrequency(&frequency);
            const double counterTime = static_cast<double>((q3 - q2) - (q2 - q1)) / static_cast<double>(frequency);
            const double timerTime = static_cast<double>(static_cast<DWORD>(t2 - t0)) / 1000.0;
            const double cycles = static_cast<double>(c2 - c1);
            // The performance counter is used only when it agrees with the timer to within 0.1 s.
            // E.g. 2.0e9 cycles over a counter time of 1.0002 s and a timer time of 1.001 s gives
            // about 1 999 600 080 Hz, shown as 2000MHz.
            if (counterTime > timerTime - 0.1 && counterTime < timerTime + 0.1)
                clock = static_cast<int64_t>(cycles / counterTime);
            else
                clock = static_cast<int64_t>(cycles / timerTime);
        }
        // A clock left at 0, when neither method applies, becomes Unknown().
        return CPUSpeedText(clock);
    } catch (const std::exception&) {
        return Unknown();
    }
}

namespace {

std::string MemoryText(uint64_t total, uint64_t available)
{
    // Both figures arrive in whole megabytes, rounded down; e.g. 8 589 934 592 bytes gives 8192.
    return std::to_string(total) + "MB (" + std::to_string(available) + "MB Free)";
}

std::string GetMemoryTextEx()
{
    MEMORYSTATUSEX status {};
    status.dwLength = sizeof status;
    // Failure of the status query gives Unknown() rather than a text of zeros.
    if (!GlobalMemoryStatusExDyn(status))
        return Unknown();
    return MemoryText(status.ullTotalPhys / 1024 / 1024, status.ullAvailPhys / 1024 / 1024);
}

std::string GetMemoryTextLegacy()
{
    MEMORYSTATUS status {};
    status.dwLength = sizeof status;
    GlobalMemoryStatus(&status);
    // Shifting right by 20 divides by 1 048 576, which rounds down to whole megabytes just as the
    // extended path does.
    return MemoryText(status.dwTotalPhys >> 20, status.dwAvailPhys >> 20);
}

} // namespace

std::string GetMemoryText()
{
    try {
        // Only NT platforms take the extended query; every other platform uses the older status
        // call, which cannot fail.
        return Win32Platform() == VER_PLATFORM_WIN32_NT ? GetMemoryTextEx() : GetMemoryTextLegacy();
    } catch (const std::exception&) {
        return Unknown();
    }
}
