#pragma once
// Inside the inet area only: the cookie cache folder, its index and its lock.

#include "platform/kernel/WinTypes.h"

#include <string>
#include <vector>

struct CacheIndexEntry {
    DWORD Type = 0;
    std::string SourceUrl;
    std::string FileName; // a plain name inside the cache folder
};

// UserCacheDir() + "Cookies/", created with mode 0700; empty when it cannot be made.
std::string CookieCacheDir();
// The login name that the source URLs carry ("Cookie:user@host/path").
std::string CacheUserName();
// The cookie file's name for a host and path: one file-name component, the same for the same pair.
std::string CookieFileName(const std::string& host, const std::string& path);

// Index lines that do not parse, or that name a file outside the folder, are skipped.
std::vector<CacheIndexEntry> ReadCacheIndex(const std::string& dir);
bool WriteCacheIndex(const std::string& dir, const std::vector<CacheIndexEntry>& entries);

// Writes a temporary file beside `path` and renames it over `path`, so a reader sees the old or the new whole.
bool ReplaceFile(const std::string& path, const std::string& bytes);

// The writers' lock on the folder, shared by every thread and process of the user; waits until it is free.
class CacheLock {
public:
    explicit CacheLock(const std::string& dir);
    ~CacheLock();
    CacheLock(const CacheLock&) = delete;
    CacheLock& operator=(const CacheLock&) = delete;
    [[nodiscard]] bool Held() const { return m_held; }

private:
    int m_fd = -1;
    bool m_held = false;
};
