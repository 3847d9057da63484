#pragma once
// The system-information routines of the bug report and the about box. Each describes the machine in a short
// text and lets no failure out: what cannot be read becomes UnknownValueText, except the Windows edition,
// which is empty when the version query itself fails.

#include "platform/sysinfo/WinVersion.h"

#include <cstdint>
#include <string>

// Written in UTF-8: the routines give it in the system code page.
inline const std::string UnknownValueText = "알 ";

// Everything the Windows edition is made of, as the version queries report it; a record whose query is
// missing or fails is all zero.
struct TWindowsVersionFacts {
    bool Read = false; // the basic version query succeeded
    OSVERSIONINFOA Basic {};
    OSVERSIONINFOEXA Extended {};
    WORD NativeArchitecture = 0;
    DWORD ProductInfo = 0;
    bool ServerR2 = false;
};

TWindowsVersionFacts ReadWindowsVersionFacts();
std::string WindowsVersionName(const TWindowsVersionFacts& Facts);

std::string GetWindowsVersionName();
std::string GetIEVersion();
std::string GetWSHVersion();
std::string GetCPUSpeed();
std::string GetMemoryText();
std::string GetAppFileVersion();

// 0 done, 1 no CPUID instruction, 2 the leaf is above the highest standard leaf (compared as signed numbers,
// so leaves with the top bit set always run).
int ExecuteCPUID(DWORD Leaf, DWORD& EAX, DWORD& EBX, DWORD& ECX, DWORD& EDX);
bool IsTSCAvailable();
// The clock text of a clock in Hz: whole megahertz and "MHz", or UnknownValueText for 0 and less.
std::string CPUSpeedText(int64_t Hz);
