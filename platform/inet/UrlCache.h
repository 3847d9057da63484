#pragma once
// The browser's per-user cookie cache, in UserCacheDir() + "Cookies/": one cookie file per host and path,
// and an index that the cache walk enumerates. A cookie file is a run of records, each of nine lines: name,
// value, host and path, flags, expiry low and high, creation low and high (FILETIME halves, decimal), "*".
// Writers and readers in several processes may meet: files are replaced by rename, and the index is
// rewritten under a lock.

#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr DWORD NORMAL_CACHE_ENTRY = 0x00000001;
constexpr DWORD COOKIE_CACHE_ENTRY = 0x00100000;

struct INTERNET_CACHE_ENTRY_INFOA {
    DWORD dwStructSize;
    char* lpszSourceUrlName; // "Cookie:" + user + "@" + host + path
    char* lpszLocalFileName; // full path of the cookie file
    DWORD CacheEntryType;
    DWORD dwUseCount;
    DWORD dwHitRate;
    DWORD dwSizeLow;
    DWORD dwSizeHigh;
    FILETIME LastModifiedTime;
    FILETIME ExpireTime;
    FILETIME LastAccessTime;
    FILETIME LastSyncTime;
    char* lpHeaderInfo;
    DWORD dwHeaderInfoSize;
    char* lpszFileExtension;
    DWORD dwExemptDelta;
};

// The walk lists the index entries whose source URL begins with the pattern, ignoring case ("cookie:"); a
// null or empty pattern lists them all. Entries whose file is gone are left out. The strings of an entry
// follow the record in the caller's buffer: with no buffer, or one smaller than *cacheEntryInfoSize says is
// needed, the call fails with ERROR_INSUFFICIENT_BUFFER and sets *cacheEntryInfoSize to the size needed.
// The end of the walk is ERROR_NO_MORE_ITEMS (FindFirst then returns null).
HANDLE FindFirstUrlCacheEntryA(
    const char* urlSearchPattern, INTERNET_CACHE_ENTRY_INFOA* firstCacheEntryInfo, DWORD* cacheEntryInfoSize);
BOOL FindNextUrlCacheEntryA(
    HANDLE enumHandle, INTERNET_CACHE_ENTRY_INFOA* nextCacheEntryInfo, DWORD* cacheEntryInfoSize);
BOOL FindCloseUrlCache(HANDLE enumHandle);

// A persistent cookie as the hidden browser keeps it.
struct TCacheCookie {
    std::string Name, Value, Domain /* host */, Path;
    uint32_t Flags = 0;
    int64_t ExpiresUnix = 0, CreatedUnix = 0;

    bool operator==(const TCacheCookie&) const = default;
};

// Replaces the cookie file of host and path and its index entry; an empty list removes both. Cookies whose
// texts cannot stand in a line of the file (CR, LF, or a line that is exactly "*") are left out. False when
// host or path is unusable (path must begin with "/") or the cache cannot be written.
bool UrlCacheWriteCookies(const std::string& host, const std::string& path, const std::vector<TCacheCookie>& cookies);
// The complete records of that file, in file order; nothing when there is no file.
std::vector<TCacheCookie> UrlCacheReadCookies(const std::string& host, const std::string& path);

struct TCacheCookieGroup {
    std::string Host, Path;

    bool operator==(const TCacheCookieGroup&) const = default;
};
// The host and path of every cookie file of this user that the index lists, in index order: one read of
// the index, whatever the cache holds.
std::vector<TCacheCookieGroup> UrlCacheCookieGroups();
