/*
 * Builds the cookie cache on the folder and index of CacheIndex. FindFirstUrlCacheEntryA takes a
 * snapshot of the matching index entries whose files exist, delivers the first, and registers a
 * CacheWalk handle. FindNextUrlCacheEntryA advances that handle, and FindCloseUrlCache releases
 * it. UrlCacheWriteCookies holds the folder's lock file while it replaces one cookie file and
 * rewrites the index. The readers take no lock. Times are Unix seconds in memory and FILETIME
 * ticks of 100 ns since 1601 in the files.
 */
#include "platform/inet/UrlCache.h"

#include "platform/inet/CacheIndex.h"
#include "platform/kernel/FileLock.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/ReplaceFile.h"
#include "platform/text/Ascii.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int64_t UnixEpochInFileTimeSeconds = 11644473600;
constexpr int64_t FileTimeTicksPerSecond = 10000000;

// One snapshot row: the index type and source URL, the file's full path, and its size and
// modification time from stat.
struct WalkEntry {
    DWORD type;
    std::string source;
    std::string localPath;
    uint64_t size;
    int64_t modifiedUnix;
};

class CacheWalk : public KernelObject {
public:
    // Filled once when the walk starts; next is the position of the entry that the following
    // FindNext delivers.
    std::vector<WalkEntry> entries;
    size_t next = 0;
};

uint64_t toFileTime(int64_t unixSeconds)
{
    // Times at or before 1601 become 0, and times too large for 64-bit ticks become UINT64_MAX;
    // e.g. Unix 0 gives 11644473600 seconds, which is 116444736000000000 ticks.
    if (unixSeconds <= -UnixEpochInFileTimeSeconds)
        return 0;
    const uint64_t seconds = static_cast<uint64_t>(unixSeconds + UnixEpochInFileTimeSeconds);
    if (seconds > UINT64_MAX / FileTimeTicksPerSecond)
        return UINT64_MAX;
    return seconds * FileTimeTicksPerSecond;
}

int64_t fromFileTime(uint64_t ticks)
{
    // Drops the sub-second part; e.g. 116444736000000000 ticks give back Unix 0.
    return static_cast<int64_t>(ticks / FileTimeTicksPerSecond) - UnixEpochInFileTimeSeconds;
}

FILETIME fileTime(int64_t unixSeconds)
{
    // Unix time 0 is taken as unset and yields a zero FILETIME rather than the 1970 value.
    const uint64_t t = unixSeconds ? toFileTime(unixSeconds) : 0;
    return { static_cast<DWORD>(t), static_cast<DWORD>(t >> 32) };
}

bool matchesPattern(const std::string& source, const char* pattern)
{
    return !pattern || platform::AsciiStartsWithNoCase(source, pattern);
}

DWORD neededSize(const WalkEntry& e)
{
    // The record plus the two strings and "txt", each with its terminator; sizeof("txt") is 4.
    // E.g. a 20-character source and a 30-character path need the record size plus 21, 31 and 4
    // bytes.
    return static_cast<DWORD>(
        sizeof(INTERNET_CACHE_ENTRY_INFOA) + e.source.size() + 1 + e.localPath.size() + 1 + sizeof("txt"));
}

// The record, then its strings, in the caller's buffer of at least neededSize(e) bytes.
void fill(const WalkEntry& e, INTERNET_CACHE_ENTRY_INFOA* info, DWORD* size)
{
    std::memset(info, 0, sizeof *info);
    char* text = reinterpret_cast<char*>(info + 1);
    // put copies a string with its terminating zero and returns where it began, so the record's
    // pointers point into the same buffer.
    auto put = [&text](const std::string& s) {
        char* start = text;
        std::memcpy(text, s.c_str(), s.size() + 1);
        text += s.size() + 1;
        return start;
    };
    info->dwStructSize = sizeof *info;
    info->lpszSourceUrlName = put(e.source);
    info->lpszLocalFileName = put(e.localPath);
    info->lpszFileExtension = put("txt");
    info->CacheEntryType = e.type;
    info->dwSizeLow = static_cast<DWORD>(e.size);
    info->dwSizeHigh = static_cast<DWORD>(e.size >> 32);
    info->LastModifiedTime = fileTime(e.modifiedUnix);
    *size = neededSize(e);
}

bool deliver(const WalkEntry& e, INTERNET_CACHE_ENTRY_INFOA* info, DWORD* size)
{
    const DWORD needed = neededSize(e);
    // When the buffer is missing or too small, *size gets the needed size so the caller can
    // allocate and call again.
    if (!info || *size < needed) {
        *size = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    fill(e, info, size);
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool fitsOnALine(const std::string& s)
{
    // A field of exactly "*" would read back as the end of a record.
    return s.find_first_of("\r\n") == std::string::npos && s != "*";
}

bool usableHostAndPath(const std::string& host, const std::string& path)
{
    const auto clean = [](const std::string& s) {
        // Any byte below 0x20 is refused, including tab, CR and LF, so the source URL cannot break
        // an index line.
        return std::none_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    };
    return !host.empty() && host.find('/') == std::string::npos && clean(host) && !path.empty() && path[0] == '/'
        && clean(path);
}

std::string cookieRecords(const std::vector<TCacheCookie>& cookies)
{
    std::string text;
    for (const auto& c : cookies) {
        // A cookie with an unwritable field is skipped rather than failing the whole write.
        if (!fitsOnALine(c.Name) || !fitsOnALine(c.Value) || !fitsOnALine(c.Domain + c.Path))
            continue;
        const uint64_t expires = toFileTime(c.ExpiresUnix);
        const uint64_t created = toFileTime(c.CreatedUnix);
        // Each time is split into low and high 32-bit halves written in decimal, and "*" closes
        // the record.
        text += c.Name + '\n' + c.Value + '\n' + c.Domain + c.Path + '\n' + std::to_string(c.Flags) + '\n'
            + std::to_string(static_cast<DWORD>(expires)) + '\n' + std::to_string(static_cast<DWORD>(expires >> 32))
            + '\n' + std::to_string(static_cast<DWORD>(created)) + '\n'
            + std::to_string(static_cast<DWORD>(created >> 32)) + "\n*\n";
    }
    return text;
}

bool parseNumber(const std::string& s, uint64_t max, uint64_t& value)
{
    // More than 20 digits cannot fit 64 bits; strtoull sets ERANGE on overflow, and max bounds the
    // result (here to 32 bits).
    if (s.empty() || s.size() > 20 || s.find_first_not_of("0123456789") != std::string::npos)
        return false;
    errno = 0;
    value = std::strtoull(s.c_str(), nullptr, 10);
    return errno == 0 && value <= max;
}

} // namespace

HANDLE FindFirstUrlCacheEntryA(
    const char* urlSearchPattern, INTERNET_CACHE_ENTRY_INFOA* firstCacheEntryInfo, DWORD* cacheEntryInfoSize)
{
    if (!cacheEntryInfoSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The whole walk is built before anything is delivered, so later changes to the cache do not
    // reach an open walk.
    auto walk = std::make_shared<CacheWalk>();
    const std::string dir = CookieCacheDir();
    if (!dir.empty()) {
        for (const auto& entry : ReadCacheIndex(dir)) {
            if (!matchesPattern(entry.SourceUrl, urlSearchPattern))
                continue;
            const std::string path = dir + entry.FileName;
            struct stat st { };
            if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                continue;
            walk->entries.push_back(
                { entry.Type, entry.SourceUrl, path, static_cast<uint64_t>(st.st_size), st.st_mtime });
        }
    }
    if (walk->entries.empty()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return nullptr;
    }
    // If the first entry does not fit, no handle is made; the caller calls again with the size it
    // was given, which builds the walk anew.
    if (!deliver(walk->entries[0], firstCacheEntryInfo, cacheEntryInfoSize))
        return nullptr;
    walk->next = 1;
    return RegisterHandle(walk);
}

BOOL FindNextUrlCacheEntryA(
    HANDLE enumHandle, INTERNET_CACHE_ENTRY_INFOA* nextCacheEntryInfo, DWORD* cacheEntryInfoSize)
{
    const auto walk = LookupHandleAs<CacheWalk>(enumHandle);
    if (!walk) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!cacheEntryInfoSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (walk->next >= walk->entries.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    // next moves only after a delivery, so a call refused for a small buffer is retried with the
    // same entry.
    if (!deliver(walk->entries[walk->next], nextCacheEntryInfo, cacheEntryInfoSize))
        return FALSE;
    ++walk->next;
    return TRUE;
}

BOOL FindCloseUrlCache(HANDLE enumHandle)
{
    // Checks that the handle is a walk, so no other kind of handle is closed through this call.
    if (!LookupHandleAs<CacheWalk>(enumHandle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(enumHandle);
}

bool UrlCacheWriteCookies(const std::string& host, const std::string& path, const std::vector<TCacheCookie>& cookies)
{
    if (!usableHostAndPath(host, path))
        return false;
    const std::string dir = CookieCacheDir();
    if (dir.empty())
        return false;
    // Stays held until the function returns, covering both the cookie file and the index rewrite;
    // if the lock is not held, the call fails without touching the cache.
    const platform::TFileLock lock(dir + "lock");
    if (!lock.Held())
        return false;

    const std::string fileName = CookieFileName(host, path);
    const std::string source = "Cookie:" + CacheUserName() + "@" + host + path;
    const std::string records = cookieRecords(cookies);

    std::vector<CacheIndexEntry> index;
    for (auto& e : ReadCacheIndex(dir)) {
        struct stat st { };
        // Entries of files that someone removed are dropped while we are at it.
        if (e.FileName == fileName || stat((dir + e.FileName).c_str(), &st) == 0)
            index.push_back(std::move(e));
    }
    const auto own
        = std::find_if(index.begin(), index.end(), [&](const CacheIndexEntry& e) { return e.FileName == fileName; });

    if (records.empty()) {
        // The entry goes first, so the walk never lists a file that is about to go.
        if (own != index.end()) {
            index.erase(own);
            if (!WriteCacheIndex(dir, index))
                return false;
        }
        return unlink((dir + fileName).c_str()) == 0 || errno == ENOENT;
    }
    // The file comes first, so the walk never lists a file that is not there yet.
    if (platform::ReplaceFileContents(dir + fileName, records) != 0)
        return false;
    // An index entry already naming this file with the same source and type is left as it is,
    // saving a rewrite.
    if (own != index.end() && own->SourceUrl == source && own->Type == COOKIE_CACHE_ENTRY)
        return true;
    if (own != index.end())
        *own = { COOKIE_CACHE_ENTRY, source, fileName };
    else
        index.push_back({ COOKIE_CACHE_ENTRY, source, fileName });
    return WriteCacheIndex(dir, index);
}

std::vector<TCacheCookie> UrlCacheReadCookies(const std::string& host, const std::string& path)
{
    std::vector<TCacheCookie> cookies;
    if (!usableHostAndPath(host, path))
        return cookies;
    const std::string dir = CookieCacheDir();
    if (dir.empty())
        return cookies;
    std::ifstream in(dir + CookieFileName(host, path), std::ios::binary);
    std::vector<std::string> record;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Lines gather until a "*" line; lines after the last "*" never form a record and are
        // dropped.
        if (line != "*") {
            record.push_back(line);
            continue;
        }
        uint64_t flags = 0, expLow = 0, expHigh = 0, crLow = 0, crHigh = 0;
        const uint64_t dwordMax = UINT32_MAX;
        // A record with other than eight lines, or with any number out of 32-bit range, is
        // skipped, and reading goes on with the next record.
        if (record.size() == 8 && parseNumber(record[3], dwordMax, flags) && parseNumber(record[4], dwordMax, expLow)
            && parseNumber(record[5], dwordMax, expHigh) && parseNumber(record[6], dwordMax, crLow)
            && parseNumber(record[7], dwordMax, crHigh)) {
            TCacheCookie c;
            c.Name = record[0];
            c.Value = record[1];
            const size_t slash = record[2].find('/');
            c.Domain = record[2].substr(0, slash);
            // Host and path were written as one line; the first "/" splits them, and with no "/"
            // the path is "/".
            c.Path = slash == std::string::npos ? "/" : record[2].substr(slash);
            c.Flags = static_cast<uint32_t>(flags);
            c.ExpiresUnix = fromFileTime(expHigh << 32 | expLow);
            c.CreatedUnix = fromFileTime(crHigh << 32 | crLow);
            cookies.push_back(std::move(c));
        }
        record.clear();
    }
    return cookies;
}

std::vector<TCacheCookieGroup> UrlCacheCookieGroups()
{
    std::vector<TCacheCookieGroup> groups;
    const std::string dir = CookieCacheDir();
    if (dir.empty())
        return groups;
    const std::string prefix = "Cookie:" + CacheUserName() + "@";
    for (const auto& e : ReadCacheIndex(dir)) {
        if (e.Type != COOKIE_CACHE_ENTRY || e.SourceUrl.compare(0, prefix.size(), prefix) != 0)
            continue;
        // A host never holds "/" (see usableHostAndPath), so the first one starts the path.
        const size_t slash = e.SourceUrl.find('/', prefix.size());
        // A slash right at the end of the prefix means an empty host; such entries are skipped, as
        // are entries with no path.
        if (slash == std::string::npos || slash == prefix.size())
            continue;
        groups.push_back({ e.SourceUrl.substr(prefix.size(), slash - prefix.size()), e.SourceUrl.substr(slash) });
    }
    return groups;
}
