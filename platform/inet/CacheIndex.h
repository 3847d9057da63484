#pragma once
// Inside the inet area only: the cookie cache folder and its index. Writers hold the folder's "lock" file.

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
