/*
 * Checks the per-user cache, config and runtime folders: which environment variable or fallback
 * each comes from, and that each folder is made with mode 0700. An existing folder that is open to
 * others is narrowed; one replaced by a link, or one that cannot be made, gives an empty path.
 */
#include "platform/kernel/UserFolders.h"

#include "tests/common/EnvVar.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Uses lstat so that a link is reported as itself, not as its target.
mode_t modeOf(const std::string& path)
{
    struct stat st { };
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(UserFolders, FollowTheXdgVariablesAndTheirFallbacks)
{
    TTempDir dir;
    const std::string root = dir.Path().string();
    const TEnvVar home("HOME", root.c_str());
    struct Case {
        const char* variable;
        std::optional<std::string> value; // none: unset
        std::string (*folder)();
        std::string expected;
    };
    // Only absolute values are taken. Unset, empty and relative values fall back to a dot-folder
    // under HOME, which points at the temporary folder here.
    const Case cases[] = {
        { "XDG_CACHE_HOME", root + "/cache", UserCacheDir, root + "/cache/VumbleDownloader/" },
        { "XDG_CACHE_HOME", std::nullopt, UserCacheDir, root + "/.cache/VumbleDownloader/" },
        { "XDG_CACHE_HOME", "relative/cache", UserCacheDir, root + "/.cache/VumbleDownloader/" },
        { "XDG_CONFIG_HOME", root + "/deep/config", UserConfigDir, root + "/deep/config/VumbleDownloader/" },
        { "XDG_CONFIG_HOME", "", UserConfigDir, root + "/.config/VumbleDownloader/" },
        { "XDG_RUNTIME_DIR", root + "/run", UserRuntimeDir, root + "/run/VumbleDownloader/" },
    };
    for (const auto& c : cases) {
        const TEnvVar env(c.variable, c.value ? c.value->c_str() : nullptr);
        EXPECT_EQ(c.folder(), c.expected) << c.variable;
        EXPECT_EQ(modeOf(c.expected), 0700u) << c.expected;
    }
}

TEST(UserFolders, RuntimeFallbackIsPrivateUnderTmp)
{
    const TEnvVar env("XDG_RUNTIME_DIR", nullptr);
    // With no runtime variable, the base is /tmp/runtime- followed by the effective user id, and
    // the base itself must have mode 0700.
    const std::string base = "/tmp/runtime-" + std::to_string(geteuid());
    EXPECT_EQ(UserRuntimeDir(), base + "/VumbleDownloader/");
    EXPECT_EQ(modeOf(base), 0700u);
}

TEST(UserFolders, OpenOrForeignFoldersAreNotUsedAsTheyAre)
{
    TTempDir dir;
    const TEnvVar cache("XDG_CACHE_HOME", dir.Path().c_str());
    const std::string app = dir.File("VumbleDownloader");
    // A folder made with 0755 is kept but narrowed to 0700. A link in its place, or a parent under
    // /proc where nothing can be made, gives an empty path.
    ASSERT_EQ(mkdir(app.c_str(), 0755), 0);
    EXPECT_EQ(UserCacheDir(), app + "/");
    EXPECT_EQ(modeOf(app), 0700u);

    // A link in place of the folder could lead anywhere.
    fs::remove(app);
    fs::create_directory(dir.File("elsewhere"));
    fs::create_directory_symlink(dir.File("elsewhere"), app);
    EXPECT_EQ(UserCacheDir(), "");

    const TEnvVar config("XDG_CONFIG_HOME", "/proc/no-such-folder");
    EXPECT_EQ(UserConfigDir(), "");
}

} // namespace
