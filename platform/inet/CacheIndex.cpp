/*
 * Finds the per-user cookie folder and turns a user, host and path into one file-name component.
 * It reads and writes the index as tab-separated lines: eight hex digits of type, the source URL,
 * then the file name. Reading skips any line that would name a file outside the folder. Writing
 * builds the whole text first and hands it to ReplaceFileContents in one call.
 */
#include "platform/inet/CacheIndex.h"

#include "platform/kernel/ReplaceFile.h"
#include "platform/kernel/UserFolders.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const IndexName = "index";

std::string escapeComponent(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Letters, digits and ".", "_", "-", "@" stay as they are, and every other byte becomes
        // "%" plus two upper-case hex digits; e.g. "u@h/a" gives "u@h%2Fa", so no result ever
        // holds a slash.
        if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '.' || b == '_'
            || b == '-' || b == '@') {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(hex[b >> 4]);
            out.push_back(hex[b & 15]);
        }
    }
    // A long name is cut to 160 characters, then gets "~" and the 16 hex digits of the hash, 177
    // characters in all.
    if (out.size() > 180) {
        uint64_t h = 14695981039346656037ull; // FNV-1a of the whole, so that cut names stay apart
        for (const char c : text)
            h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        out.resize(160);
        out.push_back('~');
        for (int shift = 60; shift >= 0; shift -= 4)
            out.push_back(hex[(h >> shift) & 15]);
    }
    return out;
}

bool plainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos;
}

} // namespace

std::string CookieCacheDir()
{
    const std::string base = UserCacheDir();
    if (base.empty())
        return {};
    const std::string dir = base + "Cookies/";
    // EEXIST is accepted so an existing folder is reused; lstat then refuses it if it is a symlink
    // or not a directory.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat st { };
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    return dir;
}

std::string CacheUserName()
{
    char buf[4096];
    passwd pw {};
    passwd* found = nullptr;
    // The name comes from the password entry of the effective user, then from USER, and falls back
    // to "user".
    if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_name && *found->pw_name)
        return found->pw_name;
    const char* user = std::getenv("USER");
    return user && *user ? user : "user";
}

std::string CookieFileName(const std::string& host, const std::string& path)
{
    return escapeComponent(CacheUserName() + "@" + host + path) + ".txt";
}

std::vector<CacheIndexEntry> ReadCacheIndex(const std::string& dir)
{
    std::vector<CacheIndexEntry> entries;
    FILE* f = std::fopen((dir + IndexName).c_str(), "re");
    if (!f)
        return entries;
    std::string line;
    int c;
    auto takeLine = [&] {
        const size_t tab1 = line.find('\t');
        const size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
        // Requires two tabs with the first at offset 8, and the check below requires all eight
        // characters before it to be hex digits; e.g. "00100000\tCookie:u@h/\tf.txt" passes.
        if (tab2 == std::string::npos || tab1 != 8)
            return;
        if (line.find_first_not_of("0123456789abcdefABCDEF") != 8)
            return;
        CacheIndexEntry e;
        e.Type = static_cast<DWORD>(std::strtoul(line.c_str(), nullptr, 16));
        e.SourceUrl = line.substr(tab1 + 1, tab2 - tab1 - 1);
        e.FileName = line.substr(tab2 + 1);
        if (!e.SourceUrl.empty() && plainName(e.FileName))
            entries.push_back(std::move(e));
    };
    while ((c = std::fgetc(f)) != EOF) {
        if (c == '\n') {
            takeLine();
            line.clear();
        } else {
            line.push_back(static_cast<char>(c));
        }
    }
    // A last line without its line end is a write cut short; the index is only ever replaced whole.
    std::fclose(f);
    return entries;
}

bool WriteCacheIndex(const std::string& dir, const std::vector<CacheIndexEntry>& entries)
{
    std::string text;
    for (const auto& e : entries) {
        char type[16];
        std::snprintf(type, sizeof type, "%08X", static_cast<unsigned>(e.Type));
        text += type;
        text += '\t';
        text += e.SourceUrl;
        text += '\t';
        text += e.FileName;
        text += '\n';
    }
    return platform::ReplaceFileContents(dir + IndexName, text) == 0;
}
