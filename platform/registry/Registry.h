#pragma once
// The registry stand-in: one hive file per root key, in the ini style of regedit's export ("[key\path]" sections,
// "@" for the default value, "name"=dword:0000002a / "text" / hex(n):..).
//
// HKEY_CURRENT_USER: UserConfigDir() + "registry", read and written; every write goes through a temporary file
//   that is renamed over the hive, under a lock, so that two programs of the same user do not lose each other's
//   changes.
// HKEY_LOCAL_MACHINE: read-only, from the first "VumbleDownloader/registry" found in $XDG_CONFIG_DIRS (default
//   /etc/xdg). Without that file no key opens (ERROR_FILE_NOT_FOUND); asking for write access or writing gives
//   ERROR_ACCESS_DENIED.
//
// Key paths use "\" as in Windows; a leading "\" and empty parts are ignored, names compare ignoring ASCII case.
// A key exists when it was created or when a key below it exists. Names and string data are bytes in the
// system code page (platform/text/CodePage.h); the hive file holds UTF-8. Every function returns ERROR_SUCCESS or
// an error code, as the Windows functions do, and is safe to call from any thread.

#include "platform/kernel/WinTypes.h"

#include <cstdint>

using LONG = int32_t;
using LSTATUS = LONG;
using REGSAM = DWORD;
using BYTE = uint8_t;
using HKEY = struct HKEY__*;

inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u));

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM DELETE = 0x00010000;
constexpr REGSAM KEY_READ = 0x00020019;
constexpr REGSAM KEY_WRITE = 0x00020006;
constexpr REGSAM KEY_EXECUTE = KEY_READ;
constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

constexpr DWORD ERROR_KEY_DELETED = 1018;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens a key that exists. samDesired decides what the handle may do: without KEY_SET_VALUE a set fails with
// ERROR_ACCESS_DENIED.
LSTATUS RegOpenKeyExA(HKEY hKey, const char* lpSubKey, DWORD ulOptions, REGSAM samDesired, HKEY* phkResult);

// Opens a key, creating it and its missing parents first. lpClass and lpSecurityAttributes are ignored.
// *lpdwDisposition (when given) tells REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY. Under
// HKEY_LOCAL_MACHINE it only opens a key that exists, and only for reading.
LSTATUS RegCreateKeyExA(HKEY hKey, const char* lpSubKey, DWORD Reserved, const char* lpClass, DWORD dwOptions,
    REGSAM samDesired, const void* lpSecurityAttributes, HKEY* phkResult, DWORD* lpdwDisposition);

// Stores cbData bytes of lpData under lpValueName (null or "" is the key's default value). REG_SZ and
// REG_EXPAND_SZ keep their text up to the first NUL (a missing terminator is supplied); other types keep the
// bytes as given; REG_DWORD needs 4 bytes, REG_QWORD 8. Writing to a key deleted meanwhile gives
// ERROR_KEY_DELETED.
LSTATUS RegSetValueExA(
    HKEY hKey, const char* lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData, DWORD cbData);

// Reads a value. *lpType (when given) receives its type. With lpData null and lpcbData given, *lpcbData receives
// the size needed; with a buffer smaller than that, ERROR_MORE_DATA and the size needed. String data always
// comes with its NUL, counted in *lpcbData. A missing value gives ERROR_FILE_NOT_FOUND.
LSTATUS RegQueryValueExA(
    HKEY hKey, const char* lpValueName, DWORD* lpReserved, DWORD* lpType, BYTE* lpData, DWORD* lpcbData);

// Removes a value; ERROR_FILE_NOT_FOUND when it is not there.
LSTATUS RegDeleteValueA(HKEY hKey, const char* lpValueName);

// Deletes lpSubKey of hKey with its values. As on Windows, a key that still has subkeys is not deleted
// (ERROR_ACCESS_DENIED); a missing key gives ERROR_FILE_NOT_FOUND.
LSTATUS RegDeleteKeyA(HKEY hKey, const char* lpSubKey);

// Releases a handle from RegOpenKeyExA or RegCreateKeyExA. The root keys may be passed and stay valid.
LSTATUS RegCloseKey(HKEY hKey);
