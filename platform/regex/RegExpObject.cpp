// Runs regular expressions on UTF-8 text through PCRE2. Compiled() keeps a short
// most-recently-used list of compiled patterns, keyed by pattern text and the case switch, each
// with its own match data and match context. ForEachMatch drives pcre2_match over the subject and
// enforces a time limit through a callout placed in front of every pattern. It hands each match's
// offset vector to Test, Execute or Replace, and Replace also expands $-escapes in its replacement
// text.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "platform/regex/RegExpObject.h"
#include "platform/regex/RegExpTestSeam.h"

#include <pcre2.h>

#include <algorithm>
#include <atomic>

namespace platform {

namespace {

// Put before every pattern: called once per start position, it stops a search that has run too long.
constexpr std::string_view StartCallout = "(?C)";

// Falls back to the numeric code when PCRE2 cannot describe the error.
std::string ErrorText(int code)
{
    PCRE2_UCHAR buffer[256];
    if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0)
        return "error " + std::to_string(code);
    return reinterpret_cast<const char*>(buffer);
}

// Used by every object that has no limit of its own; atomic so that the test seam can change it
// while other threads read it.
std::atomic<int64_t> DefaultTimeLimitMs { TRegExpObject::StandardTimeLimit.count() };

struct TDeadline {
    std::chrono::steady_clock::time_point End;
    bool Passed = false;
};

// Returning 0 lets the match go on, while a non-zero value makes pcre2_match fail with it. Passed
// tells ForEachMatch that the failure came from the clock.
int CheckDeadline(pcre2_callout_block*, void* data)
{
    auto* deadline = static_cast<TDeadline*>(data);
    if (std::chrono::steady_clock::now() < deadline->End)
        return 0;
    deadline->Passed = true;
    return PCRE2_ERROR_MATCHLIMIT;
}

// Gives the byte length of the character at `at`, judged by its lead byte but counting only
// continuation bytes that are actually present. A lone 0xE3 at the end gives 1, not 3.
size_t Utf8CharLength(std::string_view s, size_t at)
{
    auto c = static_cast<unsigned char>(s[at]);
    size_t n = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    size_t i = 1;
    while (i < n && at + i < s.size() && (static_cast<unsigned char>(s[at + i]) & 0xC0) == 0x80)
        ++i;
    return i;
}

} // namespace

// A compiled pattern with its own match data and match context; the destructor frees all three,
// and PCRE2's free functions accept null.
struct TRegExpObject::TCompiled {
    std::string Pattern;
    bool IgnoreCase = false;
    pcre2_code* Code = nullptr;
    pcre2_match_data* MatchData = nullptr;
    pcre2_match_context* Context = nullptr;
    uint32_t GroupCount = 0;

    ~TCompiled()
    {
        pcre2_match_context_free(Context);
        pcre2_match_data_free(MatchData);
        pcre2_code_free(Code);
    }
};

TRegExpObject::TRegExpObject() = default;
TRegExpObject::~TRegExpObject() = default;

void test_seam::SetRegExpDefaultTimeLimit(std::chrono::milliseconds limit)
{
    DefaultTimeLimitMs = limit.count();
}

void TRegExpObject::SetPattern(std::string_view pattern)
{
    m_pattern.assign(pattern);
}

void TRegExpObject::SetIgnoreCase(bool on)
{
    m_ignoreCase = on;
}

TRegExpObject::TCompiled& TRegExpObject::Compiled()
{
    // Callers switch between a few patterns for every text (the four address patterns): each is compiled once.
    const auto found = std::find_if(m_compiled.begin(), m_compiled.end(),
        [this](const auto& c) { return c->Pattern == m_pattern && c->IgnoreCase == m_ignoreCase; });
    if (found != m_compiled.end()) {
        // Moves the hit to the front and keeps the others in order, so the back is always the
        // least recently used.
        std::rotate(m_compiled.begin(), found, found + 1);
        return *m_compiled.front();
    }

    auto compiled = std::make_unique<TCompiled>();
    compiled->Pattern = m_pattern;
    compiled->IgnoreCase = m_ignoreCase;

    // The callout is compiled as part of the pattern text, so the error offset below is shifted
    // back by its length.
    std::string text(StartCallout);
    text += m_pattern;
    pcre2_compile_context* cctx = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(cctx, PCRE2_NEWLINE_LF);
    uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_ALT_BSUX | PCRE2_DOLLAR_ENDONLY
        | PCRE2_MATCH_UNSET_BACKREF | PCRE2_ALLOW_EMPTY_CLASS;
    if (m_ignoreCase)
        options |= PCRE2_CASELESS;
    int error = 0;
    PCRE2_SIZE offset = 0;
    compiled->Code
        = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), options, &error, &offset, cctx);
    pcre2_compile_context_free(cctx);
    if (!compiled->Code) {
        // An error offset inside the callout prefix is reported as 0.
        size_t at = offset >= StartCallout.size() ? offset - StartCallout.size() : 0;
        throw TRegExpError("Regular expression syntax error: " + ErrorText(error) + " at offset " + std::to_string(at));
    }
    // GroupCount is the number of capture groups, not counting the whole match.
    pcre2_pattern_info(compiled->Code, PCRE2_INFO_CAPTURECOUNT, &compiled->GroupCount);
    compiled->MatchData = pcre2_match_data_create_from_pattern(compiled->Code, nullptr);
    compiled->Context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(compiled->Context, MatchLimit);
    // 64 * 1024 KiB allows 64 MiB of heap per match.
    pcre2_set_heap_limit(compiled->Context, 64 * 1024); // KiB
    if (!compiled->MatchData || !compiled->Context)
        throw TRegExpError("Regular expression: out of memory");
    ++m_compilations;
    // When the list is full, the least recently used pattern at the back is dropped before the new
    // one goes in front.
    if (m_compiled.size() == CompiledKept)
        m_compiled.pop_back();
    m_compiled.insert(m_compiled.begin(), std::move(compiled));
    return *m_compiled.front();
}

template <typename Fn> void TRegExpObject::ForEachMatch(std::string_view source, bool all, Fn&& fn)
{
    TCompiled& c = Compiled();
    // An object's own limit wins; otherwise the shared default is read at each search, so a
    // changed default applies from the next call.
    const auto limit = m_timeLimit.value_or(std::chrono::milliseconds(DefaultTimeLimitMs.load()));
    TDeadline deadline { std::chrono::steady_clock::now() + limit };
    // The deadline lives in this frame and is set for each search, because the context belongs to
    // the compiled entry shared by every call with this pattern.
    pcre2_set_callout(c.Context, CheckDeadline, &deadline);
    auto subject = reinterpret_cast<PCRE2_SPTR>(source.data());
    size_t start = 0;
    // start == size is still tried, so a pattern that can match empty text also matches at the
    // end.
    while (start <= source.size()) {
        int rc = pcre2_match(c.Code, subject, source.size(), start, 0, c.MatchData, c.Context);
        if (rc == PCRE2_ERROR_NOMATCH)
            return;
        if (rc < 0) {
            // A time-out arrives here with Passed set; the other three codes are PCRE2's own
            // resource limits.
            if (deadline.Passed || rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT
                || rc == PCRE2_ERROR_DEPTHLIMIT)
                throw TRegExpError("Regular expression match limit exceeded");
            throw TRegExpError("Regular expression match error: " + ErrorText(rc));
        }
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(c.MatchData);
        // ov holds start and end pairs: ov[0] and ov[1] for the whole match, then one pair per
        // group.
        fn(ov, c.GroupCount);
        if (!all)
            return;
        // As in the script engine: after an empty match the next search starts one character further on.
        if (ov[1] > ov[0])
            start = ov[1];
        else if (ov[1] < source.size())
            start = ov[1] + Utf8CharLength(source, ov[1]);
        else
            return;
    }
}

// Stops at the first match, whatever Global says.
bool TRegExpObject::Test(std::string_view source)
{
    bool found = false;
    ForEachMatch(source, false, [&](const PCRE2_SIZE*, uint32_t) { found = true; });
    return found;
}

std::vector<TRegExpMatch> TRegExpObject::Execute(std::string_view source)
{
    std::vector<TRegExpMatch> matches;
    ForEachMatch(source, m_global, [&](const PCRE2_SIZE* ov, uint32_t groups) {
        TRegExpMatch m;
        m.FirstIndex = ov[0];
        m.Value.assign(source.substr(ov[0], ov[1] - ov[0]));
        for (uint32_t g = 1; g <= groups; ++g) {
            // An unset group still takes a slot, so SubMatches[g - 1] is always group g.
            if (ov[2 * g] == PCRE2_UNSET)
                m.SubMatches.emplace_back();
            else
                m.SubMatches.emplace_back(source.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g]));
        }
        matches.push_back(std::move(m));
    });
    return matches;
}

std::string TRegExpObject::Replace(std::string_view source, std::string_view replacement)
{
    std::string out;
    size_t copied = 0;
    ForEachMatch(source, m_global, [&](const PCRE2_SIZE* ov, uint32_t groups) {
        // Copies the text between the previous match and this one.
        out.append(source.substr(copied, ov[0] - copied));
        auto group = [&](uint32_t g) {
            if (ov[2 * g] != PCRE2_UNSET)
                out.append(source.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g]));
        };
        auto digit
            = [&](size_t at) { return at < replacement.size() && replacement[at] >= '0' && replacement[at] <= '9'; };
        for (size_t i = 0; i < replacement.size(); ++i) {
            char ch = replacement[i];
            // A '$' at the very end of the replacement is kept as a plain character.
            if (ch != '$' || i + 1 == replacement.size()) {
                out += ch;
                continue;
            }
            char next = replacement[i + 1];
            if (next == '$') {
                out += '$';
                ++i;
            } else if (next == '&') {
                out.append(source.substr(ov[0], ov[1] - ov[0]));
                ++i;
            } else if (next == '`') {
                // $` inserts the whole source before the match, and $' below inserts everything
                // after it.
                out.append(source.substr(0, ov[0]));
                ++i;
            } else if (next == '\'') {
                out.append(source.substr(ov[1]));
                ++i;
            } else if (digit(i + 1)) {
                // Two digits are tried before one. With 12 groups "$12" is group 12, while with 3
                // groups it is group 1 followed by "2". "$0", or any digit beyond the groups,
                // stays literal.
                uint32_t one = next - '0';
                uint32_t two = digit(i + 2) ? one * 10 + (replacement[i + 2] - '0') : 0;
                if (two >= 1 && two <= groups) {
                    group(two);
                    i += 2;
                } else if (one >= 1 && one <= groups) {
                    group(one);
                    i += 1;
                } else {
                    out += '$';
                }
            } else {
                out += '$';
            }
        }
        // The next copy starts right after this match.
        copied = ov[1];
    });
    // Appends the rest after the last match, or the whole source when nothing matched.
    out.append(source.substr(copied));
    return out;
}

} // namespace platform
