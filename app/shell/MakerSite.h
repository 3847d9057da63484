#pragma once
// The maker's web site and the support board: the one place that knows where they live.

#include <string>

namespace MakerSite {

inline const std::string DefaultHost = "www.tandry.net";
// The host of the version file and the home page; tests point it at an address of their own.
inline std::string Host = DefaultHost;

inline std::string VersionFileURL()
{
    return "http://" + Host + "/downloader/version.txt";
}

inline std::string HomePageURL()
{
    return "http://" + Host + "/downloader/";
}

// The support board, a thread on a public board host.
inline const std::string SupportBoardURL = "http://jbbs.shitaraba.net/internet/8173/";

} // namespace MakerSite
