#pragma once
// Reading a YouTube watch page: the title and the format map, line by line, and the format table of the
// YouTubeDownloadType setting.

#include "platform/regex/RegExp.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* YouTubeTitlePattern = R"re(content="([^"]+)")re";
inline constexpr const char* YouTubeFormatMapPattern = R"(&amp;fmt_url_map=([^&]+))";

struct TYouTubePage {
    enum class TError { None, Title, Map };

    std::string Title; // cleaned, in the system code page; '' when the page gave none
    std::string FormatMap; // URL-decoded, "&amp;fmt_url_map=" still in front; '' when none
    // An exception while matching ended the reading; ErrorText is the text of its error box.
    TError Error = TError::None;
    std::string ErrorText;
};

// The page as a string list takes a text: lines end at CR LF, LF or CR, a NUL byte ends the text. Each line
// is converted from UTF-8 to the system code page (a line that is not well-formed UTF-8 counts as empty and
// is skipped); the title is the first match of YouTubeTitlePattern while none is known, the map the first
// match of YouTubeFormatMapPattern; reading stops once both are known. RegExp keeps the pattern last used.
TYouTubePage ReadYouTubePage(std::string_view Content, TRegExp& RegExp);

// The format codes tried for a YouTubeDownloadType, in order (none outside 0 to 2).
const std::vector<int>& YouTubeFormatCodes(int32_t DownloadType);
// ".mp4" for a YouTubeDownloadType above 0, else ".flv".
std::string YouTubeExtension(int32_t DownloadType);
