#pragma once
// What the update check knows without the network: the running version and how a version file compares
// with it.

#include <string>

// The version the maker's version file is compared with, and the update check's user agent.
inline const std::string CurrentVersionText = "1.32";
inline const std::string UpdateCheckUserAgent = "VumbleDownloader/1.32";

// "major.minor", optionally followed by "/" and anything, compared as integers: a Remote minor or major
// that is no whole number counts as 0, a Current one as 9999. A beta (its mark cut off) is older than its
// release.
bool IsNewerVersion(std::string Current, std::string Remote);
