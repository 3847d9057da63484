/*
 * Tests a Windows-style system information layer on a Linux host, calling each function directly
 * and checking its return value and, where the layer sets one, GetLastError. The version query
 * fails for both record kinds, and looking up kernel32 by name hands back the layer's own
 * functions. The native system info agrees with uname, and the system directory keeps the usual
 * buffer contract. The legacy memory record is clamped to 32-bit fields, and the date separator is
 * taken from a strftime-style format.
 */
#include "platform/sysinfo/WinVersion.h"
#include "platform/sysinfo/LegacyMemory.h"
#include "platform/sysinfo/LocaleInfo.h"

#include "platform/kernel/MemoryStatus.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <algorithm>
#include <clocale>
#include <string>

namespace {

TEST(WinVersionTest, TheVersionQueryReportsFailureForEitherRecord)
{
    OSVERSIONINFOA basic {};
    basic.dwOSVersionInfoSize = sizeof basic;
    // A correctly sized record still fails, and the last error then differs from the one a bad
    // size gives below.
    EXPECT_EQ(GetVersionExA(&basic), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    OSVERSIONINFOEXA extended {};
    extended.dwOSVersionInfoSize = sizeof extended;
    // The extended record goes in through the basic pointer type; only its size field tells the
    // two apart.
    EXPECT_EQ(GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&extended)), FALSE);

    // 100 matches neither record's size, so the call is rejected as an invalid parameter rather
    // than a missing version.
    basic.dwOSVersionInfoSize = 100;
    EXPECT_EQ(GetVersionExA(&basic), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetVersionExA(nullptr), FALSE);
}

TEST(WinVersionTest, Kernel32OffersItsThreeFunctionsByName)
{
    // The module name matches whatever its case and with or without the .dll suffix.
    for (const char* name : { "kernel32", "KERNEL32.DLL", "Kernel32.dll" }) {
        HMODULE module = LoadLibraryA(name);
        ASSERT_NE(module, nullptr) << name;
        // The looked-up address is the layer's own function, so code that loads kernel32
        // dynamically runs the same code as a direct call.
        EXPECT_EQ(GetProcAddress(module, "GetVersionExA"), reinterpret_cast<FARPROC>(&GetVersionExA));
        EXPECT_EQ(GetProcAddress(module, "GetNativeSystemInfo"), reinterpret_cast<FARPROC>(&GetNativeSystemInfo));
        EXPECT_EQ(GetProcAddress(module, "GetProductInfo"), reinterpret_cast<FARPROC>(&GetProductInfo));
        // Only the ANSI version query is exported.
        EXPECT_EQ(GetProcAddress(module, "GetVersionExW"), nullptr);
        EXPECT_EQ(FreeLibrary(module), TRUE);
    }
    EXPECT_EQ(LoadLibraryA("user32"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
    EXPECT_EQ(GetProcAddress(nullptr, "GetVersionExA"), nullptr);
}

TEST(WinVersionTest, NativeSystemInfoNamesTheMachinesArchitecture)
{
    SYSTEM_INFO info {};
    GetNativeSystemInfo(&info);
    utsname u {};
    ASSERT_EQ(uname(&u), 0);
    const std::string machine = u.machine;
    // On machines other than these two, only the page size and processor count are checked.
    if (machine == "x86_64") {
        EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
    } else if (machine == "aarch64") {
        EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_ARM64);
    }
    EXPECT_GT(info.dwPageSize, 0u);
    EXPECT_GT(info.dwNumberOfProcessors, 0u);

    // Primed with a value other than PRODUCT_UNDEFINED, so the check proves the failing call still
    // writes it.
    DWORD product = 77;
    EXPECT_EQ(GetProductInfo(6, 1, 0, 0, &product), FALSE);
    EXPECT_EQ(product, PRODUCT_UNDEFINED);
    EXPECT_EQ(GetSystemMetrics(SM_SERVERR2), 0);
    EXPECT_EQ(Win32Platform(), VER_PLATFORM_WIN32_NT);
}

TEST(WinVersionTest, SystemDirectoryFollowsTheBufferRules)
{
    char buffer[261] = {};
    const UINT length = GetSystemDirectoryA(buffer, sizeof buffer);
    // The returned length, 8, counts the characters of "/usr/lib" without the terminator.
    EXPECT_EQ(std::string(buffer), "/usr/lib");
    EXPECT_EQ(length, 8u);
    char small[4] = { 'x', 'x', 'x', 'x' };
    // Too small a buffer gets 9, the size needed with the terminator, and is left untouched.
    EXPECT_EQ(GetSystemDirectoryA(small, sizeof small), 9u);
    EXPECT_EQ(small[0], 'x');
    // A null buffer of size 0 only asks for the needed size.
    EXPECT_EQ(GetSystemDirectoryA(nullptr, 0), 9u);
}

TEST(LegacyMemoryTest, AmountsAreCappedAtTheirThirtyTwoBitFields)
{
    MEMORYSTATUSEX ex {};
    ex.dwLength = sizeof ex;
    ASSERT_TRUE(GlobalMemoryStatusEx(&ex));
    MEMORYSTATUS legacy {};
    GlobalMemoryStatus(&legacy);
    // The legacy call fills dwLength itself, although the caller left it 0.
    EXPECT_EQ(legacy.dwLength, 32u);
    // The 64-bit total is clamped to 0xFFFFFFFF, so any amount of 4 GiB or more reads as
    // 4294967295.
    EXPECT_EQ(legacy.dwTotalPhys, static_cast<DWORD>(std::min<DWORDLONG>(ex.ullTotalPhys, 0xFFFFFFFFu)));
    EXPECT_GT(legacy.dwAvailPhys, 0u);
}

TEST(LocaleInfoTest, TheCLocaleWritesDatesWithASlash)
{
    // Copied at once, since the pointer setlocale returns may be overwritten by the next setlocale
    // call.
    const std::string saved = std::setlocale(LC_TIME, nullptr);
    std::setlocale(LC_TIME, "C");
    EXPECT_EQ(platform::GetDateSeparator(), '/');
    std::setlocale(LC_TIME, saved.c_str());
}

// The separator is the character right after the first date conversion, with %F and %D read as
// their expansions and flags such as %E or %- skipped; a space, a non-ASCII letter, another
// conversion, no conversion, empty text or null give '/'.
TEST(LocaleInfoTest, TheSeparatorFollowsTheFirstPartOfTheDateFormat)
{
    const struct {
        const char* format;
        char separator;
    } cases[] = {
        { "%m/%d/%y", '/' },
        { "%d.%m.%Y", '.' },
        { "%Y-%m-%d", '-' },
        { "%Y. %m. %d.", '.' },
        { "%F", '-' },
        { "%D", '/' },
        { "%Ey.%m.%d", '.' },
        { "%-d-%b-%y", '-' },
        { "%Y년 %m월 %d일", '/' },
        { "%d %B %Y", '/' },
        { "%Y%m%d", '/' },
        { "no parts", '/' },
        { "%", '/' },
        { "", '/' },
        { nullptr, '/' },
    };
    // A null format is printed as "(null)", since streaming a null char pointer is undefined.
    for (const auto& c : cases)
        EXPECT_EQ(platform::DateSeparatorOf(c.format), c.separator) << (c.format ? c.format : "(null)");
}

} // namespace
