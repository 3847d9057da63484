// ReplaceString against a plain find-and-append loop over std::string, on 50 MB texts, run in turn and
// compared pair by pair. Prints the median time of each and the median and minimum of the ratios
// (ReplaceString / loop); a ratio above 1 means ReplaceString is slower.

#include "support/StrSub.h"

#include "bench/Paired.h"
#include "platform/text/CodePage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

// 50 << 20 is 52,428,800 bytes for each generated text.
constexpr size_t TextBytes = 50u << 20;

// The reference result; when ignoreCase is set, matches are searched for in lowered copies, while
// the spans between matches are copied from the original s.
std::string plainLoop(const std::string& s, const std::string& oldText, const std::string& newText, bool ignoreCase)
{
    std::string lowerS, lowerOld;
    const std::string* haystack = &s;
    const std::string* needle = &oldText;
    if (ignoreCase) {
        lowerS = s;
        lowerOld = oldText;
        platform::LowerCaseInPlace(lowerS);
        platform::LowerCaseInPlace(lowerOld);
        haystack = &lowerS;
        needle = &lowerOld;
    }
    std::string out;
    size_t from = 0;
    // After each match the search resumes past its end, so matches are found left to right and
    // never overlap.
    for (size_t at; (at = haystack->find(*needle, from)) != std::string::npos; from = at + needle->size()) {
        out.append(s, from, at - from);
        out += newText;
    }
    // The tail after the last match, or the whole of s when nothing matched.
    out.append(s, from, std::string::npos);
    return out;
}

// A text of `TextBytes` made by repeating `unit`.
std::string repeat(const std::string& unit)
{
    std::string text;
    // The loop stops at the first size at or above TextBytes, which is less than TextBytes plus
    // one unit, so the string never reallocates.
    text.reserve(TextBytes + unit.size());
    while (text.size() < TextBytes)
        text += unit;
    return text;
}

// Only the call to f is timed; result is destroyed after took is taken, and its size goes into
// sink so the work has an observable use.
template <class F> double seconds(F&& f, size_t& sink)
{
    const auto start = std::chrono::steady_clock::now();
    const std::string result = f();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    sink += result.size();
    return took.count();
}

} // namespace

int main()
{
    platform::SetSystemCodePage("UTF-8");
    struct Case {
        const char* what;
        std::string text, oldText, newText;
        bool ignoreCase;
    };
    const Case cases[] = {
        { "sparse, shorter", repeat("<p>Some words of a page, then a break<br>and more of it.</p>\n"), "<br>", "\n",
            false },
        { "dense, longer", repeat("a&amp;b&amp;"), "&amp;", "&amp;amp;", false },
        { "absent", repeat("nothing to replace in this line of text\n"), "<br>", "\n", false },
        { "Korean text", repeat("\xEC\xA0\x9C\xEB\xAA\xA9 \xEB\x8F\x99\xEC\x98\x81\xEC\x83\x81 / "), " / ", "_",
            false },
        { "ignoring case", repeat("<P>Text<BR>more<br>and<Br>end</P>\n"), "<br>", "\n", true },
    };
    size_t sink = 0;
    constexpr int Pairs = 7;
    PrintPairedHeader("loop", "ReplaceString", Pairs);
    for (const auto& c : cases) {
        // The two results are compared once before any timing; a mismatch stops the run with exit
        // status 1.
        if (ReplaceString(c.text, c.oldText, c.newText, c.ignoreCase)
            != plainLoop(c.text, c.oldText, c.newText, c.ignoreCase)) {
            std::printf("%-16s results differ\n", c.what);
            return 1;
        }
        // A is the loop and B is ReplaceString, so each ratio is ReplaceString / loop, after the
        // default single warm-up run of each.
        const TPaired r = RunPaired(
            Pairs, [&] { return seconds([&] { return plainLoop(c.text, c.oldText, c.newText, c.ignoreCase); }, sink); },
            [&] { return seconds([&] { return ReplaceString(c.text, c.oldText, c.newText, c.ignoreCase); }, sink); });
        // A scale of 1e3 prints the seconds as milliseconds.
        PrintPaired(c.what, r, 1e3, "ms", "");
    }
    // The status is 1 only if sink stayed 0, that is, every result was empty.
    return sink == 0;
}
