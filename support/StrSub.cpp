#include "support/StrSub.h"

#include "platform/text/CodePage.h"

#include <cstring>

int64_t HexToInt64(const std::string& S)
{
    uint64_t value = 0;
    for (const char c : S) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else
            break;
        value = value * 16 + digit;
    }
    return static_cast<int64_t>(value);
}

bool MatchStrAt(const std::string& Sub, const std::string& S, int Pos)
{
    if (Sub.empty())
        return true;
    if (Pos < 1)
        return false;
    const size_t start = static_cast<size_t>(Pos) - 1;
    // An occurrence ending on the last byte of S counts, so "-h" is an option and "-" alone is not.
    if (start >= S.size() || Sub.size() > S.size() - start)
        return false;
    return S.compare(start, Sub.size(), Sub) == 0;
}

int PosEx(const std::string& Sub, const std::string& S, int Start, int Last)
{
    if (Sub.empty() || Sub.size() > S.size())
        return 0;
    const int lastFit = static_cast<int>(S.size() - Sub.size()) + 1;
    if (Last <= 0 || Last > lastFit)
        Last = lastFit;
    if (Start < 1)
        Start = 1;
    if (Last < Start)
        return 0;
    const char* text = S.data();
    const char* hit = SearchBuf(text + Start - 1, text + Last - 1 + Sub.size(), Sub.data(), Sub.data() + Sub.size());
    return hit ? static_cast<int>(hit - text) + 1 : 0;
}

const char* SearchBuf(const char* Text, const char* TextEnd, const char* Pat, const char* PatEnd)
{
    if (!Text || !Pat || Text >= TextEnd || Pat >= PatEnd)
        return nullptr;
    const size_t patLen = static_cast<size_t>(PatEnd - Pat);
    if (patLen > static_cast<size_t>(TextEnd - Text))
        return nullptr;
    const char* lastStart = TextEnd - patLen;
    const char* p = Text;
    while (p <= lastStart) {
        p = static_cast<const char*>(std::memchr(p, Pat[0], static_cast<size_t>(lastStart - p) + 1));
        if (!p)
            return nullptr;
        if (std::memcmp(p + 1, Pat + 1, patLen - 1) == 0)
            return p;
        ++p;
    }
    return nullptr;
}

const char* AnsiSearchBuf(const char* Text, const char* TextEnd, const char* Pat, const char* PatEnd)
{
    if (!Text || !Pat || Text >= TextEnd || Pat >= PatEnd)
        return nullptr;
    const std::string_view pattern(Pat, static_cast<size_t>(PatEnd - Pat));
    const char* h = SearchBuf(Text, TextEnd, Pat, PatEnd);
    while (h) {
        const bool trail = platform::IsTrailByteAt(Text, h);
        if (!trail && platform::CompareStringEqual(std::string_view(h, pattern.size()), pattern))
            return h;
        // A lead byte that starts a character takes its trail byte with it; after a trail byte the next byte
        // starts a character, even when the trail byte's value is also a lead-byte value.
        const bool skipTrail = !trail && platform::IsLeadByte(static_cast<unsigned char>(*h));
        const char* next = h + (skipTrail ? 2 : 1);
        h = next < TextEnd ? SearchBuf(next, TextEnd, Pat, PatEnd) : nullptr;
    }
    return nullptr;
}

namespace {

// Both passes run the same search over `haystack` (S itself or its lower-case copy); the bytes that are
// copied always come from S, at the same positions.
std::string replaceAll(const std::string& S, const std::string& haystack, const std::string& pattern,
    const std::string& New)
{
    const char* const begin = haystack.data();
    const char* const end = begin + haystack.size();
    const char* const patBegin = pattern.data();
    const char* const patEnd = patBegin + pattern.size();

    size_t count = 0;
    for (const char* p = begin; (p = AnsiSearchBuf(p, end, patBegin, patEnd)); p += pattern.size())
        ++count;
    if (count == 0)
        return S;

    std::string result;
    result.reserve(S.size() - count * pattern.size() + count * New.size());
    size_t from = 0;
    for (const char* p = begin; (p = AnsiSearchBuf(p, end, patBegin, patEnd)); p += pattern.size()) {
        const size_t at = static_cast<size_t>(p - begin);
        result.append(S, from, at - from);
        result.append(New);
        from = at + pattern.size();
    }
    result.append(S, from, std::string::npos);
    return result;
}

} // namespace

std::string ReplaceAllSensitive(const std::string& S, const std::string& Old, const std::string& New)
{
    if (Old.empty())
        return S;
    return replaceAll(S, S, Old, New);
}

std::string ReplaceAllInsensitive(const std::string& S, const std::string& Old, const std::string& New)
{
    if (Old.empty())
        return S;
    std::string lowerS = S;
    std::string lowerOld = Old;
    platform::LowerCaseInPlace(lowerS);
    platform::LowerCaseInPlace(lowerOld);
    return replaceAll(S, lowerS, lowerOld, New);
}

std::string ReplaceString(const std::string& S, const std::string& Old, const std::string& New, bool IgnoreCase)
{
    return IgnoreCase ? ReplaceAllInsensitive(S, Old, New) : ReplaceAllSensitive(S, Old, New);
}
