// ReplaceString against a plain find-and-append loop over std::string, on 50 MB texts. Prints the time of
// each and their ratio (ReplaceString / loop); a ratio above 1 means ReplaceString is slower.

#include "support/StrSub.h"

#include "platform/text/CodePage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

constexpr size_t TextBytes = 50u << 20;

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
    for (size_t at; (at = haystack->find(*needle, from)) != std::string::npos; from = at + needle->size()) {
        out.append(s, from, at - from);
        out += newText;
    }
    out.append(s, from, std::string::npos);
    return out;
}

// A text of `TextBytes` made by repeating `unit`.
std::string repeat(const std::string& unit)
{
    std::string text;
    text.reserve(TextBytes + unit.size());
    while (text.size() < TextBytes)
        text += unit;
    return text;
}

template <class F> double bestSeconds(F&& f, size_t& sink)
{
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const std::string result = f();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        sink += result.size();
        best = std::min(best, took.count());
    }
    return best;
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
    std::printf("%-16s %12s %12s %8s\n", "case", "ReplaceString", "loop", "ratio");
    for (const auto& c : cases) {
        if (ReplaceString(c.text, c.oldText, c.newText, c.ignoreCase)
            != plainLoop(c.text, c.oldText, c.newText, c.ignoreCase)) {
            std::printf("%-16s results differ\n", c.what);
            return 1;
        }
        const double ours
            = bestSeconds([&] { return ReplaceString(c.text, c.oldText, c.newText, c.ignoreCase); }, sink);
        const double loop = bestSeconds([&] { return plainLoop(c.text, c.oldText, c.newText, c.ignoreCase); }, sink);
        std::printf("%-16s %10.1f ms %9.1f ms %8.2f\n", c.what, ours * 1000, loop * 1000, ours / loop);
    }
    return sink == 0;
}
