/*
 * Implements the Windows registry calls over two hive files, with no hive kept in memory between
 * calls. Each call turns its HKEY into a root, a normalised path and the access that was granted
 * (resolve). It then either loads the root's hive fresh through loadHive, or, for a current-user
 * change, runs a lambda inside modifyCurrentUser. That lambda works under the file lock and sets
 * `write` when the file must be rewritten. Handles are heap KeyObjects whose addresses are
 * recorded in g_handles until RegCloseKey removes and deletes them. Every local-machine write path
 * returns ERROR_ACCESS_DENIED before it touches a file.
 */
#include "platform/registry/Registry.h"

#include "platform/kernel/FileLock.h"
#include "platform/kernel/UserFolders.h"
#include "platform/registry/RegistryHive.h"
#include "platform/text/CodePage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <unistd.h>

using namespace registry;

namespace {

enum class Root { CurrentUser, LocalMachine };

// What a handed-out HKEY points to. It holds a path, not a live key, so the key can vanish from
// the hive while the handle stays open; RegSetValueExA then reports ERROR_KEY_DELETED.
struct KeyObject {
    Root root;
    std::string path; // normalised, UTF-8
    REGSAM access;
};

// Asking for any of these bits when opening under the local-machine root fails with
// ERROR_ACCESS_DENIED.
constexpr REGSAM WriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE;
constexpr DWORD MaxValueName = 16383;

// Guards g_handles; resolve copies a key's fields while holding it, so a concurrent RegCloseKey
// cannot free the object during the read.
std::mutex g_handlesLock;
// Addresses of live handles; resolve accepts a pointer only if it is still in this set.
std::set<KeyObject*> g_handles;

std::string currentUserHive()
{
    const std::string dir = UserConfigDir();
    // An empty result means there is no hive: loadHive then gives an empty but present hive, and
    // modifyCurrentUser refuses any change.
    return dir.empty() ? std::string() : dir + "registry";
}

// The first "VumbleDownloader/registry" along $XDG_CONFIG_DIRS, as XDG looks up system-wide configuration.
std::string localMachineHive()
{
    const char* env = std::getenv("XDG_CONFIG_DIRS");
    // An unset or empty variable falls back to "/etc/xdg".
    const std::string dirs = env && *env ? env : "/etc/xdg";
    size_t start = 0;
    // Uses `<=` so the part after the last colon (or the whole string when there is no colon) is
    // examined. Example: "/etc/xdg:/opt/xdg" tries "/etc/xdg/" first, then "/opt/xdg/".
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        start = end + 1;
        // Empty and relative entries are skipped, as XDG asks.
        if (dir.empty() || dir[0] != '/')
            continue;
        if (dir.back() != '/')
            dir += '/';
        const std::string path = dir + "VumbleDownloader/registry";
        // The first readable file wins; unreadable ones are passed over.
        if (access(path.c_str(), R_OK) == 0)
            return path;
    }
    return {};
}

// Loads the root's hive; `present` is false for a local-machine hive that does not exist.
bool loadHive(Root root, Hive& hive, bool& present)
{
    const std::string path = root == Root::CurrentUser ? currentUserHive() : localMachineHive();
    // A missing current-user file simply means an empty hive, so `present` starts true for that
    // root; the local-machine root becomes present only if its file exists.
    present = root == Root::CurrentUser;
    if (path.empty())
        return true;
    std::string text;
    bool exists = false;
    // Fails only on read errors; a missing file comes back as success with `exists` false and
    // empty text.
    if (!ReadHiveFile(path, text, exists))
        return false;
    present = present || exists;
    hive = ParseHive(text);
    return true;
}

// Runs `change` on the current-user hive under the lock and writes the hive back when it returns true.
template <class Change> LSTATUS modifyCurrentUser(Change change)
{
    const std::string path = currentUserHive();
    if (path.empty())
        return ERROR_ACCESS_DENIED;
    // The writers' lock, shared by every thread and process of the user.
    const platform::TFileLock lock(path + ".lock");
    // Without the lock no change is attempted at all.
    if (!lock.Held())
        return ERROR_ACCESS_DENIED;
    Hive hive;
    bool present = false;
    // The hive is read after the lock is taken, so changes that another process wrote while this
    // one waited are kept.
    if (!loadHive(Root::CurrentUser, hive, present))
        return ERROR_ACCESS_DENIED;
    bool write = false;
    const LSTATUS status = change(hive, write);
    // A failing change, or one that leaves `write` false, leaves the file untouched. A failed
    // write turns the result into ERROR_ACCESS_DENIED.
    if (status == ERROR_SUCCESS && write && !WriteHiveFile(path, FormatHive(hive)))
        return ERROR_ACCESS_DENIED;
    return status;
}

// The key a handle names: a root or a handle we gave out. False for anything else.
bool resolve(HKEY hKey, Root& root, std::string& path, REGSAM& access)
{
    // The root constants are never in g_handles. Current user gets full access; local machine gets
    // read access only.
    if (hKey == HKEY_CURRENT_USER || hKey == HKEY_LOCAL_MACHINE) {
        root = hKey == HKEY_CURRENT_USER ? Root::CurrentUser : Root::LocalMachine;
        path.clear();
        access = root == Root::CurrentUser ? KEY_ALL_ACCESS : KEY_READ;
        return true;
    }
    const std::lock_guard guard(g_handlesLock);
    // The pointer is only compared against the set; its fields are read only once membership is
    // confirmed.
    auto* key = reinterpret_cast<KeyObject*>(hKey);
    if (!g_handles.count(key))
        return false;
    root = key->root;
    path = key->path;
    access = key->access;
    return true;
}

HKEY newHandle(Root root, const std::string& path, REGSAM access)
{
    auto* key = new KeyObject { root, path, access };
    const std::lock_guard guard(g_handlesLock);
    g_handles.insert(key);
    return reinterpret_cast<HKEY>(key);
}

bool subKeyPath(const char* subKey, std::string& out)
{
    // A null subkey counts as "". Empty parts are dropped, so "\\Software\\\\X\\" becomes
    // "Software\\X".
    return NormaliseKeyPath(subKey ? platform::CodePageToUtf8(subKey) : std::string(), out);
}

bool valueName(const char* name, std::string& out)
{
    out = name ? platform::CodePageToUtf8(name) : std::string();
    // Null and "" both name the default value. Over-long names, and names with bytes below 0x20,
    // are rejected.
    return out.size() <= MaxValueName
        && std::none_of(out.begin(), out.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

LSTATUS openKey(HKEY hKey, const char* lpSubKey, REGSAM samDesired, bool create, HKEY* phkResult, DWORD* disposition)
{
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    Root root;
    std::string base, sub;
    REGSAM baseAccess;
    if (!resolve(hKey, root, base, baseAccess))
        return ERROR_INVALID_HANDLE;
    if (!subKeyPath(lpSubKey, sub))
        return ERROR_INVALID_PARAMETER;
    const std::string path = JoinKeyPath(base, sub);
    // The WOW64 view bits are dropped, so both views name the same key and neither bit is kept in
    // the handle's access.
    samDesired &= ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY);

    // The local-machine root, and any plain open, only looks the key up and never writes.
    if (root == Root::LocalMachine || !create) {
        if (root == Root::LocalMachine && (samDesired & WriteRights))
            return ERROR_ACCESS_DENIED;
        Hive hive;
        bool present = false;
        if (!loadHive(root, hive, present))
            return ERROR_ACCESS_DENIED;
        // An empty path opens the root itself, which needs only a present hive. Exists is also
        // true for a parent implied by a key below it.
        if (!present || (!path.empty() && !hive.Exists(path)))
            return ERROR_FILE_NOT_FOUND;
        if (disposition)
            *disposition = REG_OPENED_EXISTING_KEY;
        *phkResult = newHandle(root, path, samDesired);
        return ERROR_SUCCESS;
    }

    bool created = false;
    const LSTATUS status = modifyCurrentUser([&](Hive& hive, bool& write) {
        // `created` stays false for the root or an existing key, and then the hive file is not
        // rewritten.
        created = !path.empty() && !hive.Exists(path);
        if (created) {
            hive.Create(path);
            write = true;
        }
        return ERROR_SUCCESS;
    });
    if (status != ERROR_SUCCESS)
        return status;
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *phkResult = newHandle(root, path, samDesired);
    return ERROR_SUCCESS;
}

} // namespace

LSTATUS RegOpenKeyExA(HKEY hKey, const char* lpSubKey, DWORD ulOptions, REGSAM samDesired, HKEY* phkResult)
{
    return openKey(hKey, lpSubKey, samDesired, false, phkResult, nullptr);
}

LSTATUS RegCreateKeyExA(HKEY hKey, const char* lpSubKey, DWORD Reserved, const char* lpClass, DWORD dwOptions,
    REGSAM samDesired, const void* lpSecurityAttributes, HKEY* phkResult, DWORD* lpdwDisposition)
{
    return openKey(hKey, lpSubKey, samDesired, true, phkResult, lpdwDisposition);
}

LSTATUS RegSetValueExA(
    HKEY hKey, const char* lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    Root root;
    std::string path, name;
    REGSAM access;
    if (!resolve(hKey, root, path, access))
        return ERROR_INVALID_HANDLE;
    // Checks the access stored in the handle at open time, not the rights of the key.
    if (root == Root::LocalMachine || !(access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    if (!valueName(lpValueName, name) || (cbData && !lpData))
        return ERROR_INVALID_PARAMETER;
    // Only the two fixed-size types have their length checked.
    if ((dwType == REG_DWORD && cbData != 4) || (dwType == REG_QWORD && cbData != 8))
        return ERROR_INVALID_PARAMETER;

    HiveValue value { name, dwType, std::string(reinterpret_cast<const char*>(lpData), cbData) };
    if (IsStringType(dwType))
        value.Data = platform::CodePageToUtf8(value.Data.substr(0, value.Data.find('\0')));
    return modifyCurrentUser([&](Hive& hive, bool& write) -> LSTATUS {
        // The key may have been deleted since it was opened, by another handle or process. The
        // root (empty path) always exists.
        if (!path.empty() && !hive.Exists(path))
            return ERROR_KEY_DELETED;
        // For a key that existed only as a parent of others, this gives it its own section.
        hive.Create(path).SetValue(value);
        write = true;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegQueryValueExA(
    HKEY hKey, const char* lpValueName, DWORD* lpReserved, DWORD* lpType, BYTE* lpData, DWORD* lpcbData)
{
    Root root;
    std::string path, name;
    REGSAM access;
    if (!resolve(hKey, root, path, access))
        return ERROR_INVALID_HANDLE;
    if (lpData && !lpcbData)
        return ERROR_INVALID_PARAMETER;
    // A name that could never be stored is reported as not found rather than as a bad parameter.
    if (!valueName(lpValueName, name))
        return ERROR_FILE_NOT_FOUND;
    Hive hive;
    bool present = false;
    if (!loadHive(root, hive, present))
        return ERROR_ACCESS_DENIED;
    const HiveKey* key = hive.Find(path);
    // Find matches only keys with their own section, so a key that exists only as a parent reports
    // ERROR_FILE_NOT_FOUND.
    if (!key)
        return ERROR_FILE_NOT_FOUND;
    const HiveValue* value = key->FindValue(name);
    if (!value)
        return ERROR_FILE_NOT_FOUND;

    std::string data = value->Data;
    if (IsStringType(value->Type))
        data = platform::Utf8ToCodePage(data) + '\0';
    if (lpType)
        *lpType = value->Type;
    // With no size pointer the call can report only the type.
    if (!lpcbData)
        return ERROR_SUCCESS;
    const DWORD needed = static_cast<DWORD>(data.size());
    // When the buffer is too small, nothing is copied and only the needed size is reported.
    if (lpData && *lpcbData < needed) {
        *lpcbData = needed;
        return ERROR_MORE_DATA;
    }
    if (lpData)
        std::memcpy(lpData, data.data(), data.size());
    *lpcbData = needed;
    return ERROR_SUCCESS;
}

LSTATUS RegDeleteValueA(HKEY hKey, const char* lpValueName)
{
    Root root;
    std::string path, name;
    REGSAM access;
    if (!resolve(hKey, root, path, access))
        return ERROR_INVALID_HANDLE;
    if (root == Root::LocalMachine || !(access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    if (!valueName(lpValueName, name))
        return ERROR_FILE_NOT_FOUND;
    return modifyCurrentUser([&](Hive& hive, bool& write) -> LSTATUS {
        HiveKey* key = hive.Find(path);
        if (!key)
            return ERROR_FILE_NOT_FOUND;
        if (!key->EraseValue(name))
            return ERROR_FILE_NOT_FOUND;
        write = true;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegDeleteKeyA(HKEY hKey, const char* lpSubKey)
{
    Root root;
    std::string base, sub;
    REGSAM access;
    if (!resolve(hKey, root, base, access))
        return ERROR_INVALID_HANDLE;
    // Unlike opening, a null subkey here is an error rather than the key itself.
    if (!lpSubKey)
        return ERROR_INVALID_PARAMETER;
    if (!subKeyPath(lpSubKey, sub))
        return ERROR_FILE_NOT_FOUND;
    const std::string path = JoinKeyPath(base, sub);
    // Local-machine keys are never deleted: an existing key gives ERROR_ACCESS_DENIED and a
    // missing one gives ERROR_FILE_NOT_FOUND.
    if (root == Root::LocalMachine) {
        Hive hive;
        bool present = false;
        if (loadHive(root, hive, present) && present && !path.empty() && hive.Exists(path))
            return ERROR_ACCESS_DENIED;
        return ERROR_FILE_NOT_FOUND;
    }
    // Deleting the key that the handle itself names, or a root, is refused.
    if (path.empty())
        return ERROR_ACCESS_DENIED;
    return modifyCurrentUser([&](Hive& hive, bool& write) -> LSTATUS {
        if (!hive.Exists(path))
            return ERROR_FILE_NOT_FOUND;
        // Counts keys anywhere below the path, including deeper keys whose intermediate parents
        // are only implied.
        if (hive.HasSubKeys(path))
            return ERROR_ACCESS_DENIED;
        hive.Erase(path);
        // The parent stays, as on Windows, even when this key was all that held it up.
        const size_t slash = path.rfind('\\');
        // If the hive held only "A\\B", erasing it would make "A" vanish too, so "[A]" is written
        // as a section of its own.
        if (slash != std::string::npos && !hive.Exists(path.substr(0, slash)))
            hive.Create(path.substr(0, slash));
        write = true;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegCloseKey(HKEY hKey)
{
    // The root constants are not allocated, so closing them does nothing.
    if (hKey == HKEY_CURRENT_USER || hKey == HKEY_LOCAL_MACHINE)
        return ERROR_SUCCESS;
    auto* key = reinterpret_cast<KeyObject*>(hKey);
    {
        const std::lock_guard guard(g_handlesLock);
        // The handle leaves the set before it is freed, so a second close of the same handle gets
        // ERROR_INVALID_HANDLE.
        if (g_handles.erase(key) == 0)
            return ERROR_INVALID_HANDLE;
    }
    // Done outside the lock: once the pointer is gone from the set, resolve can no longer hand it
    // out.
    delete key;
    return ERROR_SUCCESS;
}
