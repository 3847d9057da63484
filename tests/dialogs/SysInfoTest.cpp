/*
 * Checks the system-information helpers against facts set up by hand or read from the machine.
 * WindowsVersionName turns a built set of version records into the edition text. The Windows-only
 * queries return their failure texts here. The browser version is read from a registry hive file
 * found through XDG_CONFIG_DIRS. CPUSpeedText rounds a clock rate to whole megahertz. The memory
 * text and CPUID results are compared with /proc/meminfo and the processor itself.
 */
#include "dialogs/SysInfo.h"

#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

// Builds facts as a successful read would leave them. Read is set and the basic record is filled,
// then copied into the extended one, whose size, product type and suite mask are written over the
// copy. The two records therefore agree on platform, version, build and service pack, and each
// table row only has to name what differs. The service pack copy is bounded to leave the buffer's
// last byte untouched.
TWindowsVersionFacts Facts(DWORD platform, DWORD major, DWORD minor, DWORD build, const char* servicePack,
    BYTE productType = VER_NT_WORKSTATION, WORD suite = 0, WORD architecture = PROCESSOR_ARCHITECTURE_INTEL,
    DWORD product = 0, bool serverR2 = false)
{
    TWindowsVersionFacts f;
    f.Read = true;
    f.Basic.dwOSVersionInfoSize = sizeof f.Basic;
    f.Basic.dwPlatformId = platform;
    f.Basic.dwMajorVersion = major;
    f.Basic.dwMinorVersion = minor;
    f.Basic.dwBuildNumber = build;
    std::strncpy(f.Basic.szCSDVersion, servicePack, sizeof f.Basic.szCSDVersion - 1);
    // Copies the basic record over the start of the extended one, which begins with the same
    // fields. The size field is written again right after, so the extended record reports its own
    // larger size.
    std::memcpy(&f.Extended, &f.Basic, sizeof f.Basic);
    f.Extended.dwOSVersionInfoSize = sizeof f.Extended;
    f.Extended.wProductType = productType;
    f.Extended.wSuiteMask = suite;
    f.NativeArchitecture = architecture;
    f.ProductInfo = product;
    f.ServerR2 = serverR2;
    return f;
}

// One table row: Name labels a failure, Facts is passed to WindowsVersionName, and Expected is the
// exact text, spacing included.
struct TEditionCase {
    const char* Name;
    TWindowsVersionFacts Facts;
    const char* Expected;
};

TEST(SysInfoTest, WindowsEditionFromTheVersionRecords)
{
    constexpr DWORD NT = VER_PLATFORM_WIN32_NT;
    constexpr BYTE WS = VER_NT_WORKSTATION;
    constexpr BYTE SRV = VER_NT_SERVER;
    constexpr WORD X86 = PROCESSOR_ARCHITECTURE_INTEL;
    constexpr WORD X64 = PROCESSOR_ARCHITECTURE_AMD64;
    constexpr WORD IA64 = PROCESSOR_ARCHITECTURE_IA64;
    // Rows pin down the spacing exactly. A service pack follows a space in brackets and is
    // trimmed, so " C " gives "[C]" and a blank one adds nothing. An NT 4.0 workstation leaves two
    // spaces before the bracket. NT 3.51 and an unknown product code 99 leave a trailing space.
    // Versions with no name of their own, such as 6.2 and 10.0, fall back to WindowsNT plus
    // major.minor and WorkStation or Server. An unknown platform gives a bare "Windows".
    const TEditionCase cases[] = {
        { "7 x64", Facts(NT, 6, 1, 7601, "Service Pack 1", WS, 0, X64, 1), "Windows 7 Ultimate(x64) [Service Pack 1]" },
        { "XP", Facts(NT, 5, 1, 2600, "Service Pack 3"), "WindowsXP Professional [Service Pack 3]" },
        { "XP Home", Facts(NT, 5, 1, 2600, "", WS, VER_SUITE_PERSONAL), "WindowsXP Home Edition" },
        { "XP x64", Facts(NT, 5, 2, 3790, "", WS, 0, X64), "WindowsXP Professional x64 Edition" },
        { "5.2 workstation x86", Facts(NT, 5, 2, 3790, "", WS, 0, X86), "WindowsNT5.2 WorkStation" },
        { "2000", Facts(NT, 5, 0, 2195, "Service Pack 4", SRV), "Windows2000 Server [Service Pack 4]" },
        { "2003", Facts(NT, 5, 1, 3790, "", SRV), "WindowsServer 2003" },
        { "2003 R2 x64", Facts(NT, 5, 2, 3790, "", SRV, VER_SUITE_ENTERPRISE, X64, 0, true),
            "WindowsServer 2003 R2 Enterprise x64 Edition" },
        { "2003 web", Facts(NT, 5, 2, 3790, "", VER_NT_DOMAIN_CONTROLLER, VER_SUITE_BLADE),
            "WindowsServer 2003 Web Edition" },
        { "2003 itanium", Facts(NT, 5, 2, 3790, "", SRV, VER_SUITE_DATACENTER | VER_SUITE_ENTERPRISE, IA64),
            "WindowsServer 2003 Datacenter Edition for Itanium-based Systems" },
        { "2003 itanium web", Facts(NT, 5, 2, 3790, "", SRV, VER_SUITE_BLADE, IA64),
            "WindowsServer 2003 Standard Edition for Itanium-based Systems" },
        { "Vista unknown code", Facts(NT, 6, 0, 6002, "", WS, 0, X86, 99), "Windows Vista " },
        { "Vista x64", Facts(NT, 6, 0, 6002, "", WS, 0, X64, 3), "Windows Vista Home Premium(x64)" },
        { "2008 R2", Facts(NT, 6, 1, 7600, "", SRV, 0, X64, 8), "WindowsServer 2008 R2 Datacenter Edition(x64)" },
        { "2008 itanium", Facts(NT, 6, 0, 6001, "", SRV, 0, IA64, 15),
            "WindowsServer 2008 Enterprise Edition for Itanium-based Systems(IA64)" },
        { "8", Facts(NT, 6, 2, 9200, "", WS, 0, X64, 1), "WindowsNT6.2 WorkStation" },
        { "10", Facts(NT, 10, 0, 19045, "", WS, 0, X64, 48), "WindowsNT10.0 WorkStation" },
        { "2016", Facts(NT, 10, 0, 14393, "", SRV), "WindowsNT10.0 Server" },
        { "NT4 SP5", Facts(NT, 4, 0, 1381, "Service Pack 5"), "WindowsNT4.0  [Service Pack 5]" },
        { "NT4 SP6", Facts(NT, 4, 0, 1381, "Service Pack 6", SRV), "WindowsNT4.0 Server [Service Pack 6]" },
        { "NT 3.51", Facts(NT, 3, 51, 1057, ""), "WindowsNT3.51 " },
        { "95", Facts(1, 4, 0, 950, ""), "Windows95" },
        { "95 OSR2", Facts(1, 4, 0, 0x04000457, ""), "Windows95 OSR2" },
        { "95 OSR2.1", Facts(1, 4, 0, 1212, ""), "Windows95 OSR2.1" },
        { "95 OSR2.5", Facts(1, 4, 0, 1214, " C "), "Windows95 OSR2.5 [C]" },
        { "98", Facts(1, 4, 10, 1998, ""), "Windows98" },
        { "98 SE", Facts(1, 4, 10, 2222, " A "), "Windows98 Second Edition [A]" },
        { "Me", Facts(1, 4, 90, 3000, ""), "WindowsMe" },
        { "other 9x", Facts(1, 4, 20, 3000, ""), "Windows" },
        { "Win32s", Facts(0, 3, 10, 0, ""), "Windows3.10(Win32s)" },
        { "unknown platform", Facts(7, 1, 0, 0, "x"), "Windows [x]" },
        { "blank service pack", Facts(NT, 6, 1, 7600, " \t ", WS, 0, X86, 6), "Windows 7 Business" },
    };
    // The row name goes into the failure message, so a failing row can be found among the table's
    // cases.
    for (const TEditionCase& c : cases)
        EXPECT_EQ(WindowsVersionName(c.Facts), c.Expected) << c.Name;

    // A value-initialised facts record, with Read not set, gives an empty name.
    EXPECT_EQ(WindowsVersionName(TWindowsVersionFacts {}), "");
}

TEST(SysInfoTest, WhatLinuxDoesNotHaveReadsAsFailure)
{
    // The two failure forms differ: the Windows name comes back empty, while the scripting host
    // version comes back as UnknownValueText.
    EXPECT_EQ(GetWindowsVersionName(), "");
    EXPECT_EQ(GetWSHVersion(), UnknownValueText);
    // This test program carries no version block.
    EXPECT_EQ(GetAppFileVersion(), UnknownValueText);
}

// The browser's version from the local machine's hive, or its failure texts.
TEST(SysInfoTest, BrowserVersionFromTheLocalMachinesHive)
{
    // The hive is looked up as VumbleDownloader/registry under a directory named by
    // XDG_CONFIG_DIRS. Pointing the variable at the temporary folder makes each case read only the
    // file written below.
    TTempDir dir;
    std::filesystem::create_directories(dir.Path() / "VumbleDownloader");
    setenv("XDG_CONFIG_DIRS", dir.Path().c_str(), 1);
    struct THiveCase {
        const char* Hive; // nullptr: no hive file
        std::string Expected;
    };
    // With no file, or no Internet Explorer key, the result is UnknownValueText. A string Version
    // value is returned as stored. A key without Version gives an empty text, and a Version stored
    // as a dword reads as unknown.
    const THiveCase cases[] = {
        { nullptr, UnknownValueText },
        { "[Software\\Microsoft\\Windows]\r\n\"x\"=\"1\"\r\n", UnknownValueText },
        { "[Software\\Microsoft\\Internet Explorer]\r\n\"Version\"=\"8.0.6001.18702\"\r\n", "8.0.6001.18702" },
        { "[Software\\Microsoft\\Internet Explorer]\r\n\"Build\"=\"1\"\r\n", "" },
        { "[Software\\Microsoft\\Internet Explorer]\r\n\"Version\"=dword:00000008\r\n", UnknownValueText },
    };
    const std::string hive = (dir.Path() / "VumbleDownloader" / "registry").string();
    for (const THiveCase& c : cases) {
        // The file is removed before every case, so the previous row's hive cannot leak into the
        // no-hive case.
        std::filesystem::remove(hive);
        if (c.Hive)
            WriteWholeFile(hive, c.Hive);
        EXPECT_EQ(GetIEVersion(), c.Expected) << (c.Hive ? c.Hive : "no hive");
    }
    // Unset again so later tests do not look for a hive in the temporary folder.
    unsetenv("XDG_CONFIG_DIRS");
}

TEST(SysInfoTest, ClockTextInWholeMegahertz)
{
    // Values of zero or below give UnknownValueText. Otherwise the hertz are rounded to the
    // nearest megahertz, half up. So 499999 rounds to 0 and prints as a bare "MHz", 500000 gives
    // 1, 1500000 gives 2, and 2893456789 rounds down to 2893.
    const std::pair<int64_t, std::string> cases[] = {
        { 0, UnknownValueText },
        { -5, UnknownValueText },
        { 499999, "MHz" },
        { 500000, "1MHz" },
        { 1500000, "2MHz" },
        { 2893456789, "2893MHz" },
        { 733000000, "733MHz" },
    };
    for (const auto& [hz, text] : cases)
        EXPECT_EQ(CPUSpeedText(hz), text) << hz;
}

// A line of /proc/meminfo in megabytes; 0 when it is missing.
uint64_t MemInfoMB(const std::string& name)
{
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    uint64_t kb = 0;
    std::string unit;
    // Each line reads as a key and a number. getline then discards the rest of the line, the kB
    // unit, so the next read starts at the next key. A number that fails to parse ends the loop
    // with 0.
    while (meminfo >> key >> kb) {
        if (key == name + ":")
            return kb / 1024;
        std::getline(meminfo, unit);
    }
    return 0;
}

TEST(SysInfoTest, ProcessorAndMemoryOfThisMachine)
{
    const uint64_t total = MemInfoMB("MemTotal");
    ASSERT_GT(total, 0u);
    // Half a gigabyte in use (touched, so it is really taken) keeps the free figure apart from the total even
    // on an idle machine.
    const std::vector<char> inUse(std::min<uint64_t>(512, total / 4) << 20, 1);
    const uint64_t freeBefore = MemInfoMB("MemAvailable");
    const std::string memory = GetMemoryText();
    const uint64_t freeAfter = MemInfoMB("MemAvailable");
    // Reading the last byte after both MemAvailable readings keeps the buffer alive and in use
    // through all three measurements.
    ASSERT_EQ(inUse.back(), 1);
    std::smatch m;
    // The text must be exactly "<total>MB (<free>MB Free)", and the total must equal MemTotal in
    // whole megabytes.
    ASSERT_TRUE(std::regex_match(memory, m, std::regex(R"((\d+)MB \((\d+)MB Free\))"))) << memory;
    EXPECT_EQ(std::stoull(m[1]), total);
    EXPECT_LE(std::stoull(m[2]), total);
    // The free figure is what the system has free at the time (other processes move it meanwhile), not the total.
    const uint64_t slack = 256;
    // Both free readings must sit more than 256 MB below the total; otherwise the bounds below
    // could not tell a free figure from the total.
    ASSERT_LT(std::max(freeBefore, freeAfter) + slack, total) << "too little in use to tell free from total";
    // The reported free figure must lie within 256 MB of the range spanned by the two MemAvailable
    // readings taken on either side of it.
    EXPECT_GE(std::stoull(m[2]) + slack, std::min(freeBefore, freeAfter));
    EXPECT_LE(std::stoull(m[2]), std::max(freeBefore, freeAfter) + slack);

    DWORD a = 0, b = 0, c = 0, d = 0;
    // A result of 1 means there is no CPUID instruction. In that case the time stamp counter must
    // be reported missing, the speed must read unknown, and the remaining checks are skipped.
    if (ExecuteCPUID(0, a, b, c, d) == 1) {
        EXPECT_FALSE(IsTSCAvailable());
        EXPECT_EQ(GetCPUSpeed(), UnknownValueText);
        GTEST_SKIP() << "no CPUID instruction";
    }
    const DWORD highest = a;
    // Leaf 0 left the highest supported leaf in a, and a leaf one past it must return 2.
    EXPECT_EQ(ExecuteCPUID(highest + 1, a, b, c, d), 2);
    EXPECT_EQ(ExecuteCPUID(0x80000000u, a, b, c, d), 0) << "leaves with the top bit set are compared as signed";
    EXPECT_EQ(ExecuteCPUID(1, a, b, c, d), 0);
    // Bit 4 of d from leaf 1 is the processor's time stamp counter flag, and IsTSCAvailable must
    // agree with it.
    EXPECT_EQ(IsTSCAvailable(), (d & 0x10) != 0);
    // The speed must be a positive whole number without a leading zero, followed by MHz.
    EXPECT_TRUE(std::regex_match(GetCPUSpeed(), std::regex(R"([1-9]\d*MHz)")));
}

} // namespace
