#include "support/StrSub.h"

#include "platform/text/CodePage.h"

#include <cstring>
#include <vector>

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
    // An occurrence ending on the last byte of S counts, so "-" alone is an option, like "-h".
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

// The occurrences AnsiSearchBuf finds, found faster: a byte-exact hit needs no second comparison (equal bytes
// compare equal), and outside double-byte code pages the trail-byte test is a look at one byte.
class Occurrences {
public:
    Occurrences(const std::string& haystack, const std::string& pattern)
        : m_begin(haystack.data())
        , m_end(m_begin + haystack.size())
        , m_pat(pattern.data())
        , m_patEnd(m_pat + pattern.size())
        , m_kind(platform::SystemCodePageKind())
    {
    }

    // The first occurrence at or after `from`, searching as AnsiSearchBuf does over [from, end).
    const char* Next(const char* from) const
    {
        if (m_kind == platform::CodePageKind::DoubleByte)
            return AnsiSearchBuf(from, m_end, m_pat, m_patEnd);
        const size_t patLen = static_cast<size_t>(m_patEnd - m_pat);
        if (static_cast<size_t>(m_end - from) < patLen)
            return nullptr;
        const char* const last = m_end - patLen;
        const char first = m_pat[0];
        for (const char* p = from; p <= last; ++p) {
            p = static_cast<const char*>(std::memchr(p, first, static_cast<size_t>(last - p) + 1));
            if (!p)
                return nullptr;
            if (std::memcmp(p + 1, m_pat + 1, patLen - 1) != 0)
                continue;
            if (m_kind == platform::CodePageKind::Utf8 && (static_cast<unsigned char>(*p) & 0xC0) == 0x80)
                continue;
            return p;
        }
        return nullptr;
    }

    [[nodiscard]] const char* Begin() const { return m_begin; }

private:
    const char* m_begin;
    const char* m_end;
    const char* m_pat;
    const char* m_patEnd;
    platform::CodePageKind m_kind;
};

// Both passes find the same occurrences in `haystack` (S itself or its lower-case copy); the bytes that are
// copied always come from S, at the same positions. The counting pass remembers where it found them, up to a
// memo no larger than S, so that the filling pass searches again only past what it remembered.
std::string replaceAll(
    const std::string& S, const std::string& haystack, const std::string& pattern, const std::string& New)
{
    const Occurrences occurrences(haystack, pattern);
    const char* const begin = occurrences.Begin();
    const size_t oldSize = pattern.size();
    const size_t memoLimit = S.size() / sizeof(uint32_t);
    const bool smallText = S.size() <= UINT32_MAX;

    std::vector<uint32_t> memo;
    size_t count = 0;
    for (const char* p = begin; (p = occurrences.Next(p)); p += oldSize) {
        if (smallText && memo.size() < memoLimit) {
            if (memo.empty())
                memo.reserve(memoLimit); // address space mostly: pages never written cost nothing
            memo.push_back(static_cast<uint32_t>(p - begin));
        }
        ++count;
    }
    if (count == 0)
        return S;

    std::string result;
    result.reserve(S.size() - count * oldSize + count * New.size());
    size_t from = 0;
    const auto put = [&](size_t at) {
        result.append(S.data() + from, at - from);
        result.append(New);
        from = at + oldSize;
    };
    for (const uint32_t at : memo)
        put(at);
    if (memo.size() < count)
        for (const char* p = begin + from; (p = occurrences.Next(p)); p += oldSize)
            put(static_cast<size_t>(p - begin));
    result.append(S.data() + from, S.size() - from);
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

std::string WithoutFinalLineEnds(const std::string& Text)
{
    size_t end = Text.size();
    while (end > 0 && (Text[end - 1] == '\r' || Text[end - 1] == '\n'))
        --end;
    return Text.substr(0, end);
}

std::string GroupedDigits(uint64_t N)
{
    std::string digits = std::to_string(N);
    for (size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, 1, ',');
    return digits;
}

std::string ShortenedText(const std::string& Text, size_t MaxBytes)
{
    if (Text.size() <= MaxBytes)
        return Text;
    // Invalid bytes are characters of their own: no character goes back further than this.
    size_t cut = MaxBytes;
    for (int back = 0; back < 3 && cut > 0 && platform::IsTrailByteAt(Text.data(), Text.data() + cut); ++back)
        --cut;
    return Text.substr(0, cut) + platform::Utf8ToCodePage("… (") + GroupedDigits(Text.size())
        + platform::Utf8ToCodePage("바이트)");
}
