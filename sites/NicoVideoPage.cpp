/*
 * Reads a watch page's title and movie type and the media-information reply for a video id, and
 * builds that reply's address. ReadNicoVideoPage matches in UTF-8 through FirstMatch, which leaves
 * each pattern set on the shared RegExp, so an error text names the pattern that was running.
 * Results are converted back to the system code page. ReadNicoVideoInfo scans the reply line by
 * line and stops at the first deciding line.
 */
#include "sites/NicoVideoPage.h"

#include "platform/text/Ascii.h"
#include "platform/text/CodePage.h"
#include "queue/UQueue.h"
#include "sites/PageText.h"
#include "sites/SiteHosts.h"
#include "sites/SiteResolver.h"
#include "support/HTTPSub.h"
#include "support/StrSub.h"

#include <exception>

namespace {

std::string ErrorText(const std::exception& e, const std::string& Page, const TRegExp& RegExp)
{
    return std::string(e.what()) + "\r\nERROR(WebBrowserDocumentComplete)\r\n" + Page + "\r\n"
        + platform::Utf8ToCodePage(RegExp.Pattern);
}

} // namespace

TNicoVideoPage ReadNicoVideoPage(const std::string& Page, TRegExp& RegExp)
{
    TNicoVideoPage page;
    // The patterns are matched on UTF-8; every result is converted back before it is stored.
    const std::string html = platform::CodePageToUtf8(Page);
    try {
        const std::string element = FirstMatch(RegExp, NicoVideoTitlePattern, html);
        if (!element.empty()) {
            // The element is the match alone, so replacing it by "$1" leaves just the text between
            // the tags.
            std::string title = RegExp.Replace(element, "$1");
            // The suffix is found in the UTF-8 title but removed from the code-page copy, so both
            // pass through the same conversion.
            const std::string suffix = FirstMatch(RegExp, NicoVideoTitleSuffixPattern, title);
            std::string t = platform::Utf8ToCodePage(title);
            if (!suffix.empty())
                t = ReplaceString(t, platform::Utf8ToCodePage(suffix), "", true);
            // The fixed suffix is removed as well, for titles whose ending the pattern does not
            // match.
            t = ReplaceString(t, platform::Utf8ToCodePage(SiteHosts::NicoVideoTitleSuffix), "", true);
            TSiteResolver::CleanTitle(t, SiteNicoVideo);
            page.Title = t;
            page.TitleFound = true;
        }
    } catch (const std::exception& e) {
        // A title cut short would keep the characters that file names may not hold.
        page.TitleFound = false;
        page.Title.clear();
        page.TitleError = ErrorText(e, Page, RegExp);
    }
    try {
        const std::string found = FirstMatch(RegExp, NicoVideoMovieTypePattern, html);
        if (!found.empty()) {
            std::string type = platform::Utf8ToCodePage(RegExp.Replace(found, "$1"));
            // The type becomes part of the file name: a page must not be able to name a path.
            TSiteResolver::CleanTitle(type, SiteNicoVideo);
            page.MovieType = type;
        }
    } catch (const std::exception& e) {
        page.MovieType.clear();
        page.MovieTypeError = ErrorText(e, Page, RegExp);
    }
    return page;
}

std::string NicoVideoInfoURL(const std::string& ID)
{
    std::string url = "http://" + SiteHosts::NicoVideoApiHost + "/api/getflv/" + ID;
    if (platform::AsciiStartsWithNoCase(ID, "nm"))
        url += "?as3=1";
    return url;
}

TNicoVideoInfo ReadNicoVideoInfo(std::string_view Content)
{
    TNicoVideoInfo info;
    // With no NUL, find gives npos and the whole content is kept.
    const std::string_view text = Content.substr(0, Content.find('\0'));
    size_t pos = 0;
    std::string line;
    while (pos < text.size()) {
        size_t end = pos;
        while (end < text.size() && !IsLineBreak(text[end]))
            ++end;
        const std::string_view raw = text.substr(pos, end - pos);
        // For "a\r\nb", end is 1 and pos becomes 3; a lone CR or LF steps over one byte.
        pos = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);

        // A line that does not convert is skipped.
        if (!platform::Utf8ToCodePage(raw, line))
            continue;
        const std::string d = URLDecode(line);
        if (d.empty())
            continue;
        if (raw.find(SiteHosts::NicoVideoRestrictionMarker) != std::string_view::npos) {
            info.Restricted = true;
            break;
        }
        const size_t at = d.find("url=");
        if (at == std::string::npos)
            continue;
        // Example: d = "url=abc&x" gives at 0 and start 5; "&" is at 8, so the length is 3 and the
        // address is "abc".
        const int start = static_cast<int>(at) + 5; // 1-based, behind "url="
        const int amp = PosEx("&", d, start, 0);
        // Without a "&" behind it the address is the rest of the line, not nothing.
        info.MediaURL = amp > 0 ? d.substr(at + 4, static_cast<size_t>(amp - start)) : d.substr(at + 4);
        info.HasURL = true;
        break;
    }
    return info;
}
