/*
 * Resolves the per-user cache, config and runtime folders. Each public function takes its base
 * from the XDG variable, or else from the home directory or /tmp. appFolderUnder creates the base
 * path and then the application folder beneath it, checks that the folder is a directory owned by
 * the effective user, and narrows its mode to 0700. Any failed step gives an empty string. homeDir
 * prefers an absolute $HOME over the password database entry.
 */
#include "platform/kernel/UserFolders.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char* const AppFolder = "VumbleDownloader";

std::string homeDir()
{
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    // If the entry does not fit this buffer, getpwuid_r fails and the result is empty.
    std::vector<char> buf(16384);
    passwd pw {};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

// The XDG rule: a variable that is unset, empty or not an absolute path is ignored.
std::string baseFromEnv(const char* name)
{
    const char* value = std::getenv(name);
    if (value && value[0] == '/')
        return value;
    return {};
}

// Creates every missing folder of `path` with mode 0700.
bool makeFolders(const std::string& path)
{
    // The search starts at index 1 so the root slash makes no empty prefix: "/a/b" makes "/a" and
    // then "/a/b", and EEXIST at any step is accepted.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

// A folder of ours, not a link, that nobody else may enter. Someone else's folder in a shared place (/tmp)
// is refused rather than used.
bool makePrivate(const std::string& path)
{
    struct stat st { };
    // lstat does not follow a link, so a symbolic link fails the S_ISDIR test.
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    if ((st.st_mode & 0077) != 0 && chmod(path.c_str(), 0700) != 0)
        return false;
    return true;
}

std::string appFolderUnder(const std::string& base, bool basePrivate)
{
    if (base.empty() || !makeFolders(base))
        return {};
    // Only the /tmp fallback passes true here, so only that base is checked for ownership and
    // narrowed to 0700.
    if (basePrivate && !makePrivate(base))
        return {};
    std::string folder = base;
    if (folder.back() != '/')
        folder += '/';
    folder += AppFolder;
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    if (!makePrivate(folder))
        return {};
    return folder + '/';
}

} // namespace

std::string UserCacheDir()
{
    std::string base = baseFromEnv("XDG_CACHE_HOME");
    if (base.empty()) {
        const std::string home = homeDir();
        if (home.empty())
            return {};
        base = home + "/.cache";
    }
    return appFolderUnder(base, false);
}

std::string UserConfigDir()
{
    std::string base = baseFromEnv("XDG_CONFIG_HOME");
    if (base.empty()) {
        const std::string home = homeDir();
        if (home.empty())
            return {};
        base = home + "/.config";
    }
    return appFolderUnder(base, false);
}

std::string UserRuntimeDir()
{
    const std::string base = baseFromEnv("XDG_RUNTIME_DIR");
    if (!base.empty())
        return appFolderUnder(base, false);
    // With effective uid 1000 the result is "/tmp/runtime-1000/VumbleDownloader/".
    return appFolderUnder("/tmp/runtime-" + std::to_string(geteuid()), true);
}
