#pragma once
// Reading a NicoVideo watch page (title and movie type) and its media-information reply, and the address of
// that reply.

#include "platform/regex/RegExp.h"

#include <string>
#include <string_view>

inline constexpr const char* NicoVideoTitlePattern = R"(<title>(.+)<\/title>)";
// The seventh character is U+2010 (HYPHEN), not the ASCII hyphen-minus.
inline constexpr const char* NicoVideoTitleSuffixPattern = R"((\s+)?‐(\s+)?ニコニコ動画\([^)]+\))";
inline constexpr const char* NicoVideoMovieTypePattern = R"re(\("movie_type",[\s]+"([^"]+)"\))re";

struct TNicoVideoPage {
    // The title pattern matched: Title is what the page gave, the suffixes removed and cleaned (it may have
    // become '').
    bool TitleFound = false;
    std::string Title; // system code page
    std::string MovieType; // system code page; '' when none
    // The log text of an exception while matching, '' when none. After one, the part it belongs to counts
    // as not found.
    std::string TitleError;
    std::string MovieTypeError;
};

// Page: the document's HTML in the system code page. RegExp keeps the pattern last used.
TNicoVideoPage ReadNicoVideoPage(const std::string& Page, TRegExp& RegExp);

// "http://" + the API host + "/api/getflv/" + ID, with "?as3=1" for ids beginning with "nm" in any case.
std::string NicoVideoInfoURL(const std::string& ID);

struct TNicoVideoInfo {
    bool Restricted = false; // the notice for too frequent access
    bool HasURL = false; // a line held "url="
    std::string MediaURL;
};

// Lines end at CR LF, LF or CR; a NUL byte ends the text. Each line is converted from UTF-8 and URL-decoded;
// empty results are skipped. The first line that holds the restriction marker (in its raw bytes) or "url="
// decides. The media address runs from "url=" to the next "&", or to the end of the line.
TNicoVideoInfo ReadNicoVideoInfo(std::string_view Content);
