/*
 * Holds the process's code page in one shared state: its capitalised name, whether it is UTF-8, a
 * double-byte set or a single-byte set, and which high bytes are C1 controls. The state is made on
 * first use from the environment's locale and replaced only by SetSystemCodePage. The byte queries
 * (lead and trail bytes, character starts, C1 controls, lower-casing) read it on every call, so
 * their answers follow a change of code page. Conversions run between the code page and UTF-8
 * through iconv, and between UTF-8 and wide text by hand, so the wide conversions always pass
 * through UTF-8.
 */
#include "platform/text/CodePage.h"

#include "platform/text/Ascii.h"

#include <array>
#include <cerrno>
#include <clocale>
#include <iconv.h>
#include <langinfo.h>

namespace platform {

namespace {

// The code page as every function here sees it; the name is kept in capitals so that kindOf and
// IsLeadByte can compare it exactly.
struct State {
    std::string name;
    CodePageKind kind = CodePageKind::Utf8;
    // The bytes from 0x80 up that are C1 controls of their own.
    std::array<bool, 128> c1 {};
};

// `n` is in capitals.
CodePageKind kindOf(const std::string& n)
{
    // Any name not listed, such as ISO-8859-1 or CP1252, counts as single-byte.
    if (n == "UTF-8" || n == "UTF8")
        return CodePageKind::Utf8;
    if (n == "CP949" || n == "UHC" || n == "EUC-KR" || n == "CP932" || n == "SHIFT_JIS" || n == "SJIS" || n == "CP936"
        || n == "GBK" || n == "CP950" || n == "BIG5")
        return CodePageKind::DoubleByte;
    return CodePageKind::SingleByte;
}

// Each byte from 0x80 up converted alone: a C1 control when it comes out as one, U+0080 to U+009F.
std::array<bool, 128> c1ControlBytes(const std::string& name)
{
    std::array<bool, 128> c1 {};
    // When iconv does not know the charset, the table stays all false and no byte counts as a C1
    // control.
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return c1;
    for (unsigned b = 0x80; b <= 0xFF; ++b) {
        char in = static_cast<char>(b);
        char out[8];
        char* src = &in;
        char* dst = out;
        size_t srcLeft = 1;
        size_t dstLeft = sizeof out;
        const bool whole = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1);
        // U+0080 to U+009F encode as C2 80 to C2 9F, so a two-byte result led by C2 needs only its
        // second byte checked against 9F.
        c1[b - 0x80] = whole && dst - out == 2 && static_cast<unsigned char>(out[0]) == 0xC2
            && static_cast<unsigned char>(out[1]) <= 0x9F;
        // Resets iconv's shift state, so a byte's conversion does not depend on the byte before
        // it.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return c1;
}

State stateFor(const std::string& charset)
{
    std::string name = charset;
    // The C locale reports ASCII; treat it as UTF-8, as every current Linux desktop runs.
    if (name.empty() || AsciiEqualNoCase(name, "ANSI_X3.4-1968") || AsciiEqualNoCase(name, "ASCII"))
        name = "UTF-8";
    State s;
    s.name = AsciiUpperCopy(name);
    s.kind = kindOf(s.name);
    // For UTF-8 the C1 table stays all false.
    if (s.kind != CodePageKind::Utf8)
        s.c1 = c1ControlBytes(s.name);
    return s;
}

// The charset of the environment's locale, read without touching the process's own locale, so that any thread
// may ask first.
std::string environmentCharset()
{
    // The empty locale name takes the environment's settings into a separate locale object; the
    // process locale is left unchanged.
    const locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr))
        return {};
    const char* cs = nl_langinfo_l(CODESET, loc);
    std::string name = cs ? cs : "";
    freelocale(loc);
    return name;
}

// Made on first use from whichever thread comes first; later changes only through SetSystemCodePage.
State& current()
{
    // A function-local static, made once on first call; SetSystemCodePage later assigns over it.
    static State s = stateFor(environmentCharset());
    return s;
}

bool inRange(unsigned char b, unsigned lo, unsigned hi)
{
    return b >= lo && b <= hi;
}

// iconv with "?" for every character the target lacks; false on malformed input.
bool convert(const char* to, const char* from, std::string_view in, std::string& out, bool fromUtf8)
{
    out.clear();
    if (in.empty())
        return true;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    // Each round converts into the 4096-byte buffer and appends what was written. E2BIG only means
    // the buffer filled, so the loop runs again with a fresh one.
    out.reserve(in.size() * 2);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buf[4096];
    bool ok = true;
    while (srcLeft > 0) {
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, static_cast<size_t>(dst - buf));
        if (r != static_cast<size_t>(-1))
            continue;
        if (errno == E2BIG)
            continue;
        // Utf8ToCodePage has already checked the input, so here EILSEQ means a character the
        // target lacks. Its length comes from the lead byte, e.g. E2 gives 3 bytes and one '?'.
        if (errno == EILSEQ && fromUtf8) {
            // A well-formed character that the target lacks: skip it whole and write "?".
            const unsigned char lead = static_cast<unsigned char>(*src);
            size_t len = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            if (len > srcLeft)
                len = srcLeft;
            out.push_back('?');
            src += len;
            srcLeft -= len;
            continue;
        }
        // From a code page, each byte that does not convert becomes its own '?'.
        if (errno == EILSEQ) {
            out.push_back('?');
            ++src;
            --srcLeft;
            continue;
        }
        // Whatever was converted before the cut stays in `out`.
        ok = false; // EINVAL: cut in the middle of a character
        break;
    }
    iconv_close(cd);
    return ok;
}

bool wellFormedUtf8(std::string_view s)
{
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len;
        unsigned min;
        if (c < 0x80) {
            ++i;
            continue;
        }
        // C0 and C1 are rejected as leads because they could only start overlong forms; F5 and
        // above, and stray continuation bytes, fall to the final else.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            min = 0x10000;
        } else
            return false;
        if (i + len > n)
            return false;
        // Keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four.
        unsigned cp = c & (0xFF >> (len + 1));
        for (size_t k = 1; k < len; ++k) {
            const unsigned char t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        // Rejects overlong forms, values past U+10FFFF and surrogates; E0 80 80 decodes to 0,
        // below 0x800, and fails.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

} // namespace

void SetSystemCodePage(const std::string& charset)
{
    if (!charset.empty()) {
        current() = stateFor(charset);
        return;
    }
    // An empty charset re-reads the environment, and setlocale changes the process's LC_CTYPE
    // before nl_langinfo reads the code set.
    std::setlocale(LC_CTYPE, "");
    const char* cs = nl_langinfo(CODESET);
    current() = stateFor(cs ? cs : "");
}

CodePageKind SystemCodePageKind()
{
    return current().kind;
}

bool IsLeadByte(unsigned char b)
{
    const State& s = current();
    if (s.kind != CodePageKind::DoubleByte)
        return false;
    // Shift-JIS leads are 81–9F and E0–FC; the other double-byte sets listed in kindOf take 81–FE.
    if (s.name == "CP932" || s.name == "SHIFT_JIS" || s.name == "SJIS")
        return inRange(b, 0x81, 0x9F) || inRange(b, 0xE0, 0xFC);
    return inRange(b, 0x81, 0xFE);
}

bool IsTrailByteAt(const char* begin, const char* at)
{
    switch (current().kind) {
    case CodePageKind::SingleByte:
        return false;
    case CodePageKind::Utf8:
        return (static_cast<unsigned char>(*at) & 0xC0) == 0x80;
    case CodePageKind::DoubleByte: {
        size_t leads = 0;
        // Counts the bytes right before `at` that could be lead bytes; a trail can also be in the
        // lead range, so only the parity of the run decides. For 81 81 41, the 41 has two before
        // it (even), so it is not a trail.
        for (const char* p = at; p > begin && IsLeadByte(static_cast<unsigned char>(p[-1])); --p)
            ++leads;
        return leads % 2 == 1;
    }
    }
    return false;
}

std::size_t CharacterStartFrom(std::string_view s, std::size_t from)
{
    switch (current().kind) {
    case CodePageKind::Utf8:
        // Stray continuation bytes are characters of their own: no more than a character's length on.
        for (int on = 0; on < 3 && from < s.size() && IsTrailByteAt(s.data(), s.data() + from); ++on)
            ++from;
        return from;
    case CodePageKind::DoubleByte:
        // A byte that is no lead byte ends a character, so the next one starts one. Behind a run of lead bytes a
        // character may start at either byte; which, only the run's start tells.
        if (from == 0 || !IsLeadByte(static_cast<unsigned char>(s[from - 1])))
            return from;
        // The first non-lead byte may be a trail or a character alone, so the first certain start
        // is the byte after it. Bytes 81 82 41 42 from 1 give 3; a run reaching the end gives the
        // size.
        for (; from < s.size(); ++from)
            if (!IsLeadByte(static_cast<unsigned char>(s[from])))
                return from + 1;
        return from;
    case CodePageKind::SingleByte:
        break;
    }
    return from;
}

bool IsC1ControlByte(unsigned char b)
{
    // Bytes below 0x80 are never C1 controls; the rest come from the table built when the code
    // page was set, which is all false for UTF-8.
    return b >= 0x80 && current().c1[b - 0x80];
}

bool CompareStringEqual(std::string_view a, std::string_view b)
{
    // A byte-for-byte comparison, with no case folding or normalisation.
    return a == b;
}

void LowerCaseInPlace(std::string& s)
{
    // Only ASCII A–Z are lowered; bytes from 0x80 up are left as they are in every code page.
    const bool dbcs = current().kind == CodePageKind::DoubleByte;
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (dbcs && IsLeadByte(c)) {
            ++i; // the trail byte may look like a letter; it is not one
            continue;
        }
        if (c >= 'A' && c <= 'Z')
            s[i] = static_cast<char>(c - 'A' + 'a');
    }
}

std::string CodePageToUtf8(std::string_view s)
{
    const State& st = current();
    // UTF-8 text is copied as it is, without checking that it is well formed.
    if (st.kind == CodePageKind::Utf8)
        return std::string(s);
    std::string out;
    // The result of convert is ignored: bad bytes have become '?', and input cut off at its end
    // keeps what was converted before the cut.
    convert("UTF-8", st.name.c_str(), s, out, false);
    return out;
}

bool Utf8ToCodePage(std::string_view utf8, std::string& out)
{
    out.clear();
    // Checked first, so that in convert an EILSEQ means only a character the code page lacks,
    // which becomes '?'; malformed input gives false and an empty `out`.
    if (!wellFormedUtf8(utf8))
        return false;
    const State& st = current();
    if (st.kind == CodePageKind::Utf8) {
        out.assign(utf8);
        return true;
    }
    if (!convert(st.name.c_str(), "UTF-8", utf8, out, true)) {
        out.clear();
        return false;
    }
    return true;
}

std::string Utf8ToCodePage(std::string_view utf8)
{
    std::string out;
    // On failure `out` is empty, so the result cannot be told from empty input.
    Utf8ToCodePage(utf8, out);
    return out;
}

std::wstring Utf8ToWide(std::string_view utf8)
{
    std::wstring out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        // Each byte that does not start a well-formed sequence becomes one '?' and is skipped
        // alone: "A\xFF" gives L"A?", and C0 80 gives two '?'.
        if (len == 0 || i + len > utf8.size() || !wellFormedUtf8(utf8.substr(i, len))) {
            out.push_back(L'?');
            ++i;
            continue;
        }
        unsigned cp = len == 1 ? c : c & (0xFF >> (len + 1));
        for (size_t k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out.push_back(static_cast<wchar_t>(cp));
        i += len;
    }
    return out;
}

std::string WideToUtf8(std::wstring_view s)
{
    std::string out;
    out.reserve(s.size());
    for (wchar_t wc : s) {
        unsigned cp = static_cast<unsigned>(wc);
        // Surrogates and values past U+10FFFF become '?', so the output is always well-formed
        // UTF-8.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            cp = '?';
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            // E.g. U+20AC gives E2 82 AC.
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::wstring CodePageToWide(std::string_view s)
{
    return Utf8ToWide(CodePageToUtf8(s));
}

std::string WideToCodePage(std::wstring_view s)
{
    // WideToUtf8 leaves nothing malformed, so characters the code page lacks become '?' rather
    // than failing the whole conversion.
    return Utf8ToCodePage(WideToUtf8(s));
}

} // namespace platform
