#pragma once
// The per-user folders that stand in for the Windows user profile: each is "VumbleDownloader/" under the XDG
// base directory, created with mode 0700 and ending in "/". The environment is read at every call, so a test
// can point them at a temporary folder. An empty result means the folder could not be made private to the user.

#include <string>

// $XDG_CACHE_HOME, else ~/.cache: the browser's cookie cache.
std::string UserCacheDir();
// $XDG_CONFIG_HOME, else ~/.config: the current-user registry hive and the privacy preference.
std::string UserConfigDir();
// $XDG_RUNTIME_DIR, else /tmp/runtime-<uid>: lock files of named mutexes and the instance socket.
std::string UserRuntimeDir();
