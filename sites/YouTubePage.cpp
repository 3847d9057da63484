#include "sites/YouTubePage.h"

#include "platform/text/Ascii.h"
#include "platform/text/CodePage.h"
#include "queue/UQueue.h"
#include "sites/PageText.h"
#include "sites/SiteResolver.h"
#include "support/HTTPSub.h"

#include <cstring>
#include <exception>

namespace {

// The fixed text every match of a pattern holds (both patterns are ASCII and free of the letters that fold
// to other Unicode characters), so a line without it cannot match and needs no conversion or matching.
struct TNeedle {
    std::string_view Text;
    size_t Anchor; // index of a character that is no letter, searched for first

    // Position of the first occurrence at or after `from`, ignoring ASCII case; npos when none.
    [[nodiscard]] size_t Find(std::string_view s, size_t from) const
    {
        const char a = Text[Anchor];
        size_t p = from + Anchor;
        while (p < s.size()) {
            const void* hit = std::memchr(s.data() + p, a, s.size() - p);
            if (!hit)
                return std::string_view::npos;
            p = static_cast<size_t>(static_cast<const char*>(hit) - s.data());
            const size_t start = p - Anchor;
            if (start + Text.size() <= s.size() && platform::AsciiEqualNoCase(s.substr(start, Text.size()), Text))
                return start;
            ++p;
        }
        return std::string_view::npos;
    }
};

constexpr TNeedle TitleNeedle { "content=\"", 7 };
constexpr TNeedle MapNeedle { "&amp;fmt_url_map=", 0 };

} // namespace

TYouTubePage ReadYouTubePage(std::string_view Content, TRegExp& RegExp)
{
    TYouTubePage page;
    const std::string_view text = Content.substr(0, Content.find('\0'));
    const bool utf8CodePage = platform::SystemCodePageKind() == platform::CodePageKind::Utf8;

    std::string s;
    std::string sUtf8;
    size_t pos = 0;
    size_t nextTitle = TitleNeedle.Find(text, 0);
    size_t nextMap = MapNeedle.Find(text, 0);
    while (pos < text.size()) {
        const bool wantTitle = page.Title.empty();
        const bool wantMap = page.FormatMap.empty();
        if (!wantTitle && !wantMap)
            break;
        // The next line that could match a wanted pattern; the lines before it would change nothing.
        if (wantTitle && nextTitle != std::string_view::npos && nextTitle < pos)
            nextTitle = TitleNeedle.Find(text, pos);
        if (wantMap && nextMap != std::string_view::npos && nextMap < pos)
            nextMap = MapNeedle.Find(text, pos);
        size_t hit = std::string_view::npos;
        if (wantTitle)
            hit = nextTitle;
        if (wantMap && nextMap < hit)
            hit = nextMap;
        if (hit == std::string_view::npos)
            break;
        size_t begin = hit;
        while (begin > pos && !IsLineBreak(text[begin - 1]))
            --begin;
        size_t end = hit;
        while (end < text.size() && !IsLineBreak(text[end]))
            ++end;
        pos = end + 1;

        if (!platform::Utf8ToCodePage(text.substr(begin, end - begin), s) || s.empty())
            continue;
        sUtf8 = utf8CodePage ? s : platform::CodePageToUtf8(s);
        const char* pattern = YouTubeTitlePattern;
        try {
            if (page.Title.empty()) {
                const std::string found = FirstMatch(RegExp, YouTubeTitlePattern, sUtf8);
                if (!found.empty()) {
                    page.Title = platform::Utf8ToCodePage(RegExp.Replace(found, "$1"));
                    TSiteResolver::CleanTitle(page.Title, SiteYouTube);
                }
            }
            pattern = YouTubeFormatMapPattern;
            if (page.FormatMap.empty()) {
                const std::string found = FirstMatch(RegExp, YouTubeFormatMapPattern, sUtf8);
                if (!found.empty())
                    page.FormatMap = URLDecode(platform::Utf8ToCodePage(found));
            }
        } catch (const std::exception& e) {
            page.Error = pattern == YouTubeTitlePattern ? TYouTubePage::TError::Title : TYouTubePage::TError::Map;
            page.ErrorText = std::string(e.what()) + "\r\nERROR(OnDoneYouTubeGetURI)\r\n" + s + "\r\n" + pattern;
            break;
        }
    }
    return page;
}

const std::vector<int>& YouTubeFormatCodes(int32_t DownloadType)
{
    static const std::vector<int> flv { 35, 34 };
    static const std::vector<int> mp4 { 22, 18 };
    static const std::vector<int> hd { 38, 37, 22, 18 };
    static const std::vector<int> none;
    switch (DownloadType) {
    case 0:
        return flv;
    case 1:
        return mp4;
    case 2:
        return hd;
    default:
        return none;
    }
}

std::string YouTubeExtension(int32_t DownloadType)
{
    return DownloadType > 0 ? ".mp4" : ".flv";
}
