#pragma once
// The two services' host names and the four video-URL patterns, kept together: they are the one place that
// knows where the services live.

#include <array>
#include <string>

namespace SiteHosts {

// YouTube
inline const std::string YouTubeDomain = "youtube.com";           // the bare domain (stored-cookie lookup)
inline const std::string YouTubeWebHost = "www.youtube.com";      // watch pages, sign-in address
inline const std::string YouTubeAccountHost = "www.google.com";   // the sign-in service's account host

// NicoVideo
inline const std::string NicoVideoApiHost = "flapi.nicovideo.jp"; // media information
inline const std::string NicoVideoLoginHost = "secure.nicovideo.jp";
// The opening of the service's notice for too frequent access, as it stands in a media-information reply.
inline const std::string NicoVideoRestrictionMarker = "<h1>短時間での連続アクセスはご遠慮ください</h";
// How the service ends its page titles: U+2010 and its name.
inline const std::string NicoVideoTitleSuffix = "‐ニコニコ動画";

// A page that leads to a video page: "http://<host>/<address without scheme>". The patterns below also know a
// proxy page, "http://nicoproxy.com/w.php/http://<address>".
inline const std::string LinkRedirectorHost = "ime.nu";

} // namespace SiteHosts

// The four video-URL patterns, tested in this order, ignoring case: two YouTube forms, two NicoVideo forms.
// In the fourth, the proxy page's host keeps its dots unescaped, as it always has.
inline const std::array<std::string, 4> VideoURLPatterns = {
    R"(http://(?:ime\.nu/)?(?:[^/]+\.)?youtube\.com/(?:(?:verify_age\?next_url=/)?(?:w/)?(?:watch)?(?:\?|%3F).*v(?:=|%3D)|(?:.+?/)?v/|vi/|.+?[?&]video_id=)([\w\-]{11})(?:.+)?)",
    R"(http://(?:ime\.nu/)?(?:\w+\.)?youtube\.com/v/(.+))",
    R"(http://(?:ime\.nu/)?((?:[^\.]+\.)?nicovideo\.jp)/watch\?v=([^&#]+)(?:.+)?)",
    R"(http://(?:ime\.nu/)?(?:nicoproxy.com/w.php/http://)?((?:[^\.]+\.)?nicovideo\.jp)/watch/([^/]+)(?:.+)?)",
};
