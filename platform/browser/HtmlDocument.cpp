/*
 * Turns fetched HTML bytes into UTF-8 text and reads two things from it. DetectHtmlCharset picks
 * an encoding from a byte order mark, then the Content-Type header, then a meta tag in the first
 * 4096 bytes, and defaults to UTF-8. DecodeToUtf8 converts with iconv and replaces anything
 * undecodable with U+FFFD. HtmlMetaRefresh and HtmlInnerHtml expect that UTF-8 text, parse it
 * leniently with libxml2, initialized once, and read the first refresh meta tag or serialize the
 * root element's children.
 */
#include "platform/browser/HtmlDocument.h"

#include "platform/text/Ascii.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <iconv.h>
#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <mutex>

namespace platform {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

size_t findNoCase(std::string_view hay, std::string_view needle, size_t from)
{
    // needle must already be lower case, since only the haystack is folded.
    if (needle.size() > hay.size())
        return std::string_view::npos;
    for (size_t i = from; i + needle.size() <= hay.size(); ++i) {
        size_t k = 0;
        while (k < needle.size() && AsciiLower(hay[i + k]) == needle[k])
            ++k;
        if (k == needle.size())
            return i;
    }
    return std::string_view::npos;
}

// The value after "charset=" in a Content-Type text (header or meta content attribute).
std::string charsetParameter(std::string_view text)
{
    size_t pos = 0;
    // An occurrence not followed by '=' is passed over and the search goes on. Example: text/html;
    // charset="Shift_JIS" gives Shift_JIS; a bare value ends at whitespace or ';', a quoted one at
    // its closing quote or the end.
    while ((pos = findNoCase(text, "charset", pos)) != std::string_view::npos) {
        size_t p = pos + 7;
        while (p < text.size() && isSpace(text[p]))
            ++p;
        if (p >= text.size() || text[p] != '=') {
            pos = p;
            continue;
        }
        ++p;
        while (p < text.size() && isSpace(text[p]))
            ++p;
        if (p < text.size() && (text[p] == '"' || text[p] == '\'')) {
            const char quote = text[p++];
            const size_t end = text.find(quote, p);
            return std::string(text.substr(p, end == std::string_view::npos ? std::string_view::npos : end - p));
        }
        size_t end = p;
        while (end < text.size() && !isSpace(text[end]) && text[end] != ';')
            ++end;
        return std::string(text.substr(p, end - p));
    }
    return {};
}

std::string canonicalCharset(std::string_view label, bool fromMeta)
{
    // Labels are compared lower-cased with whitespace removed; aliases map to iconv names, so
    // Shift_JIS variants become CP932, EUC-KR ones CP949, and Latin-1 and ASCII labels CP1252.
    std::string l = AsciiLowerCopy(label);
    l.erase(std::remove_if(l.begin(), l.end(), isSpace), l.end());
    if (l.empty())
        return {};
    static const struct {
        const char* label;
        const char* name;
    } table[] = {
        { "utf-8", "UTF-8" },
        { "utf8", "UTF-8" },
        { "unicode-1-1-utf-8", "UTF-8" },
        { "shift_jis", "CP932" },
        { "shift-jis", "CP932" },
        { "sjis", "CP932" },
        { "x-sjis", "CP932" },
        { "ms_kanji", "CP932" },
        { "csshiftjis", "CP932" },
        { "windows-31j", "CP932" },
        { "ms932", "CP932" },
        { "cp932", "CP932" },
        { "euc-jp", "EUC-JP" },
        { "x-euc-jp", "EUC-JP" },
        { "cseucpkdfmtjapanese", "EUC-JP" },
        { "euc-kr", "CP949" },
        { "ks_c_5601-1987", "CP949" },
        { "ksc5601", "CP949" },
        { "cp949", "CP949" },
        { "windows-949", "CP949" },
        { "x-windows-949", "CP949" },
        { "iso-8859-1", "CP1252" },
        { "latin1", "CP1252" },
        { "us-ascii", "CP1252" },
        { "ascii", "CP1252" },
        { "windows-1252", "CP1252" },
    };
    for (const auto& e : table)
        if (l == e.label)
            return e.name;
    // A document that could be read far enough to find its meta tag is no UTF-16 document.
    if (fromMeta && l.rfind("utf-16", 0) == 0)
        return "UTF-8";
    // Any other label goes to iconv upper-cased and is used only if charsetKnown accepts it.
    return AsciiUpperCopy(l);
}

bool charsetKnown(const std::string& name)
{
    // Probes by opening and closing a converter to UTF-8; nothing is converted.
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv_close(cd);
    return true;
}

// The first charset that a meta tag near the start of the page names.
std::string metaCharset(std::string_view body)
{
    const std::string_view head = body.substr(0, 4096);
    size_t pos = 0;
    while ((pos = findNoCase(head, "<meta", pos)) != std::string_view::npos) {
        pos += 5;
        // "<meta" must be followed by whitespace or '/', so "<metadata" is skipped.
        if (pos >= head.size() || !(isSpace(head[pos]) || head[pos] == '/'))
            continue;
        std::string charset, httpEquiv, content;
        while (pos < head.size() && head[pos] != '>') {
            while (pos < head.size() && (isSpace(head[pos]) || head[pos] == '/'))
                ++pos;
            size_t end = pos;
            while (end < head.size() && !isSpace(head[end]) && head[end] != '=' && head[end] != '>' && head[end] != '/')
                ++end;
            const std::string name = AsciiLowerCopy(head.substr(pos, end - pos));
            pos = end;
            while (pos < head.size() && isSpace(head[pos]))
                ++pos;
            std::string value;
            if (pos < head.size() && head[pos] == '=') {
                ++pos;
                while (pos < head.size() && isSpace(head[pos]))
                    ++pos;
                if (pos < head.size() && (head[pos] == '"' || head[pos] == '\'')) {
                    const char quote = head[pos++];
                    end = head.find(quote, pos);
                    if (end == std::string_view::npos)
                        end = head.size();
                    value = std::string(head.substr(pos, end - pos));
                    pos = end < head.size() ? end + 1 : end;
                } else {
                    end = pos;
                    while (end < head.size() && !isSpace(head[end]) && head[end] != '>')
                        ++end;
                    value = std::string(head.substr(pos, end - pos));
                    pos = end;
                }
            } else if (name.empty() && pos < head.size() && head[pos] != '>') {
                ++pos;
            }
            if (name == "charset")
                charset = value;
            else if (name == "http-equiv")
                httpEquiv = AsciiLowerCopy(value);
            else if (name == "content")
                content = value;
        }
        // A charset attribute wins over http-equiv content; a tag naming nothing iconv knows is
        // passed over for the next one.
        if (charset.empty() && httpEquiv == "content-type")
            charset = charsetParameter(content);
        const std::string name = canonicalCharset(charset, true);
        if (!name.empty() && charsetKnown(name))
            return name;
    }
    return {};
}

// Every byte sequence that is no well-formed UTF-8 becomes U+FFFD, one for each maximal part of a
// sequence, as browsers decode. Converters may pass forms beyond U+10FFFF (5- and 6-byte ones too).
std::string replaceIllFormedUtf8(std::string text)
{
    static const char replacement[] = "\xEF\xBF\xBD";
    const size_t n = text.size();
    size_t i = 0;
    while (i < n && static_cast<unsigned char>(text[i]) < 0x80)
        ++i;
    std::string out;
    out.reserve(n);
    out.append(text, 0, i);
    while (i < n) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        // Lead bytes C2 to DF take one continuation, E0 to EF two, F0 to F4 three; the first
        // continuation's range narrows for E0, ED, F0 and F4. Any other byte here, a lone
        // continuation included, becomes one U+FFFD.
        size_t need = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            lo = b == 0xE0 ? 0xA0 : 0x80; // no overlong form
            hi = b == 0xED ? 0x9F : 0xBF; // no surrogate
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            lo = b == 0xF0 ? 0x90 : 0x80;
            hi = b == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
        } else {
            out += replacement;
            ++i;
            continue;
        }
        size_t j = i + 1;
        size_t got = 0;
        while (got < need && j < n) {
            const auto c = static_cast<unsigned char>(text[j]);
            if (c < lo || c > hi)
                break;
            lo = 0x80;
            hi = 0xBF;
            ++j;
            ++got;
        }
        // A short or broken sequence becomes one U+FFFD, and i moves to j so the byte that broke
        // it is read again: E2 82 41 gives U+FFFD then 'A'.
        if (got == need)
            out.append(text, i, j - i);
        else
            out += replacement;
        i = j;
    }
    return out;
}

void initParser()
{
    // call_once keeps concurrent first parses from initializing libxml2 twice.
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

} // namespace

std::string DetectHtmlCharset(std::string_view body, std::string_view contentType)
{
    if (body.substr(0, 3) == "\xEF\xBB\xBF")
        return "UTF-8";
    if (body.substr(0, 2) == "\xFF\xFE")
        return "UTF-16LE";
    if (body.substr(0, 2) == "\xFE\xFF")
        return "UTF-16BE";
    // The header's charset counts only when iconv can open it.
    const std::string fromHeader = canonicalCharset(charsetParameter(contentType), false);
    if (!fromHeader.empty() && charsetKnown(fromHeader))
        return fromHeader;
    const std::string fromMeta = metaCharset(body);
    return fromMeta.empty() ? std::string("UTF-8") : fromMeta;
}

std::string DecodeToUtf8(std::string_view body, const std::string& charset)
{
    // A byte order mark is dropped only when it agrees with the charset: three bytes for UTF-8,
    // two for any UTF-16 name.
    if ((charset == "UTF-8" && body.substr(0, 3) == "\xEF\xBB\xBF")
        || (charset.rfind("UTF-16", 0) == 0 && (body.substr(0, 2) == "\xFF\xFE" || body.substr(0, 2) == "\xFE\xFF")))
        body.remove_prefix(charset == "UTF-8" ? 3 : 2);
    // An unknown charset falls back to a UTF-8 to UTF-8 pass; if even that cannot open, the body
    // is returned unchanged.
    iconv_t cd = iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        cd = iconv_open("UTF-8", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::string(body);
    static const char replacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(body.size() + body.size() / 2);
    char* in = const_cast<char*>(body.data());
    size_t inLeft = body.size();
    char chunk[16384];
    while (inLeft > 0) {
        char* o = chunk;
        size_t oLeft = sizeof chunk;
        const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(chunk, static_cast<size_t>(o - chunk));
        if (r != static_cast<size_t>(-1))
            continue;
        // E2BIG only means the chunk is full; other errors cost one replacement, then EINVAL stops
        // the loop while the rest skip one input byte.
        if (errno == E2BIG)
            continue;
        out += replacement;
        if (errno == EINVAL)
            break; // a character cut off at the end
        ++in;
        --inLeft;
    }
    iconv_close(cd);
    return replaceIllFormedUtf8(std::move(out));
}

namespace {

xmlNodePtr findMetaRefresh(xmlNodePtr node)
{
    // Depth-first in document order: descendants are searched before the next sibling, and the
    // first meta whose http-equiv is "refresh", in any case, wins.
    for (; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE && xmlStrcasecmp(node->name, BAD_CAST "meta") == 0) {
            xmlChar* equiv = xmlGetProp(node, BAD_CAST "http-equiv");
            const bool refresh = equiv && xmlStrcasecmp(equiv, BAD_CAST "refresh") == 0;
            xmlFree(equiv);
            if (refresh)
                return node;
        }
        if (xmlNodePtr found = findMetaRefresh(node->children))
            return found;
    }
    return nullptr;
}

} // namespace

bool HtmlMetaRefresh(std::string_view utf8Html, std::string& target, int& delaySeconds)
{
    target.clear();
    delaySeconds = 0;
    // htmlReadMemory takes an int length, hence the INT_MAX limit; a page without "refresh" in any
    // case is refused without parsing.
    if (utf8Html.empty() || utf8Html.size() > static_cast<size_t>(INT_MAX)
        || findNoCase(utf8Html, "refresh", 0) == std::string_view::npos)
        return false;
    initParser();
    // The text is already UTF-8, so its encoding declarations are ignored; recovery accepts broken
    // markup and no network access is allowed.
    htmlDocPtr doc = htmlReadMemory(utf8Html.data(), static_cast<int>(utf8Html.size()), nullptr, "UTF-8",
        HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_IGNORE_ENC);
    if (!doc)
        return false;
    std::string content;
    if (xmlNodePtr meta = findMetaRefresh(xmlDocGetRootElement(doc))) {
        if (xmlChar* c = xmlGetProp(meta, BAD_CAST "content")) {
            content = reinterpret_cast<const char*>(c);
            xmlFree(c);
        }
    }
    xmlFreeDoc(doc);
    // As browsers read it: a delay first (digits, or a fraction), then the end, or a separator and the
    // address, spelled "url=" or not, possibly quoted. Anything else asks for nothing.
    size_t p = 0;
    while (p < content.size() && isSpace(content[p]))
        ++p;
    if (p == content.size() || !((content[p] >= '0' && content[p] <= '9') || content[p] == '.'))
        return false;
    int delay = 0;
    // Each step is clamped to 86400, so "999999" yields 86400 without overflow; a fraction is
    // skipped, so "3.5" gives 3.
    while (p < content.size() && content[p] >= '0' && content[p] <= '9') {
        delay = std::min(delay * 10 + (content[p] - '0'), 86400);
        ++p;
    }
    while (p < content.size() && (content[p] == '.' || (content[p] >= '0' && content[p] <= '9')))
        ++p;
    // Only whitespace, ';' or ',' may follow the delay, so "5x" is refused; at most one separator
    // is consumed.
    if (p < content.size()) {
        if (!(isSpace(content[p]) || content[p] == ';' || content[p] == ','))
            return false;
        while (p < content.size() && isSpace(content[p]))
            ++p;
        if (p < content.size() && (content[p] == ';' || content[p] == ','))
            ++p;
        while (p < content.size() && isSpace(content[p]))
            ++p;
    }
    // Without a following '=', the word stays in the address: "0; urlfoo" gives target "urlfoo".
    if (AsciiLowerCopy(content.substr(p, 3)) == "url") {
        size_t q = p + 3;
        while (q < content.size() && isSpace(content[q]))
            ++q;
        if (q < content.size() && content[q] == '=') {
            p = q + 1;
            while (p < content.size() && isSpace(content[p]))
                ++p;
        }
    }
    std::string url = content.substr(p);
    // The quoted part ends at the matching quote and anything after it is dropped; with no closing
    // quote the rest is kept.
    if (!url.empty() && (url.front() == '"' || url.front() == '\'')) {
        const char quote = url.front();
        const size_t end = url.find(quote, 1);
        url = url.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    }
    while (!url.empty() && isSpace(url.back()))
        url.pop_back();
    // A delay without an address, such as content "5", returns false.
    if (url.empty())
        return false;
    // "5; URL='next.html'" gives target next.html and delay 5, unresolved against the page
    // address.
    target = url;
    delaySeconds = delay;
    return true;
}

std::string HtmlInnerHtml(std::string_view utf8Html)
{
    if (utf8Html.empty() || utf8Html.size() > static_cast<size_t>(INT_MAX))
        return {};
    initParser();
    htmlDocPtr doc = htmlReadMemory(utf8Html.data(), static_cast<int>(utf8Html.size()), nullptr, "UTF-8",
        HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_IGNORE_ENC);
    if (!doc)
        return {};
    std::string result;
    if (xmlNodePtr root = xmlDocGetRootElement(doc)) {
        if (xmlOutputBufferPtr out = xmlAllocOutputBuffer(nullptr)) {
            // The root element itself is left out; each child is written as UTF-8 HTML without
            // added formatting.
            for (xmlNodePtr child = root->children; child; child = child->next)
                htmlNodeDumpFormatOutput(out, doc, child, "UTF-8", 0);
            xmlOutputBufferFlush(out);
            if (const xmlChar* text = xmlOutputBufferGetContent(out))
                result.assign(reinterpret_cast<const char*>(text), xmlOutputBufferGetSize(out));
            xmlOutputBufferClose(out);
        }
    }
    xmlFreeDoc(doc);
    return result;
}

} // namespace platform
