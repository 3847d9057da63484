#pragma once
// The script host's regular-expression object over PCRE2, with the dialect of its ECMAScript engine: "\w",
// "\d" and "\s" stay ASCII, "." stops only at LF, "$" only at the end of the text. Texts are UTF-8; an
// invalid byte sequence in a source text never matches anything.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// An invalid pattern, or a match that ran past the engine's limits.
class TRegExpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TRegExpMatch {
    std::string Value; // the whole matched text
    size_t FirstIndex = 0; // byte offset in the source
    std::vector<std::string> SubMatches; // one per capture group; "" for a group that took no part
};

class TRegExpObject {
public:
    TRegExpObject();
    ~TRegExpObject();
    TRegExpObject(const TRegExpObject&) = delete;
    TRegExpObject& operator=(const TRegExpObject&) = delete;

    void SetPattern(std::string_view pattern);
    [[nodiscard]] const std::string& Pattern() const { return m_pattern; }
    void SetIgnoreCase(bool on);
    [[nodiscard]] bool IgnoreCase() const { return m_ignoreCase; }
    // Global: Execute and Replace take every match instead of the first one.
    void SetGlobal(bool on) { m_global = on; }
    [[nodiscard]] bool Global() const { return m_global; }

    // Each throws TRegExpError for an invalid pattern or a reached limit.
    [[nodiscard]] bool Test(std::string_view source);
    [[nodiscard]] std::vector<TRegExpMatch> Execute(std::string_view source);
    // "$1".."$99" a group, "$&" the match, "$`" and "$'" the text before and after it, "$$" a dollar sign;
    // any other "$" stands for itself.
    [[nodiscard]] std::string Replace(std::string_view source, std::string_view replacement);

    // Backtracking steps one match attempt may take before it raises; enough for any page the program reads.
    static constexpr uint32_t MatchLimit = 5'000'000;
    // The step limit counts per start position, so a pattern that is slow at many positions of a long text
    // is stopped by time as well: StandardTimeLimit unless the object sets its own.
    void SetTimeLimit(std::chrono::milliseconds limit) { m_timeLimit = limit; }
    static constexpr std::chrono::milliseconds StandardTimeLimit { 2000 };
    // How many patterns this object has compiled; the last few used are kept compiled.
    [[nodiscard]] size_t Compilations() const { return m_compilations; }
    static constexpr size_t CompiledKept = 8;

private:
    struct TCompiled;
    TCompiled& Compiled();
    // Calls fn(match offsets, group count) for the first match, or for every match when `all`.
    template <typename Fn> void ForEachMatch(std::string_view source, bool all, Fn&& fn);

    std::string m_pattern;
    bool m_ignoreCase = false;
    bool m_global = false;
    std::optional<std::chrono::milliseconds> m_timeLimit;
    // Most recently used first.
    std::vector<std::unique_ptr<TCompiled>> m_compiled;
    size_t m_compilations = 0;
};

} // namespace platform
