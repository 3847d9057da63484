// A 2 MB watch page with its title and format map on late lines: the page analysis's line loop against one
// PCRE2 scan of the whole page for the same two patterns, run in turn and compared pair by pair. Goal: the
// median ratio analysis / scan at most 1.5.

#include "bench/Paired.h"
#include "platform/regex/RegExp.h"
#include "platform/text/CodePage.h"
#include "sites/YouTubePage.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string MakePage()
{
    std::string page = "<!DOCTYPE html>\r\n<html lang=\"ko\">\r\n<head>\r\n";
    for (int i = 0; page.size() < 2'000'000; ++i) {
        page += "<div class=\"row\" id=\"r" + std::to_string(i) + "\"><a href=\"/watch?v=x" + std::to_string(i * 7919)
            + "&amp;feature=related\" title=\"관련 동영상 " + std::to_string(i) + "\">동영상</a>"
            + "<meta property=\"og:x\" data-content=\"" + std::to_string(i) + "\"></div>\r\n";
        if (i % 7 == 0)
            page += "\r\n";
    }
    page += "<meta name=\"title\" content=\"YouTube - 늦게 나오는 제목 &amp;quot;끝&amp;quot;\">\r\n";
    page += "<embed flashvars=\"video_id=abc&amp;fmt_url_map=22%7Chttp%3A%2F%2Fv1.test%2Fa%2C18%7Chttp%3A%2F%2Fv1."
            "test%2Fb&amp;t=xyz\">\r\n</body>\r\n</html>\r\n";
    return page;
}

// One scan per pattern over the whole page, as a search for the two first matches costs at least.
struct TScan {
    pcre2_code* Title = nullptr;
    pcre2_code* Map = nullptr;
    pcre2_match_data* Data = nullptr;

    TScan()
    {
        int err = 0;
        PCRE2_SIZE offset = 0;
        const uint32_t options = PCRE2_UTF | PCRE2_CASELESS | PCRE2_MATCH_INVALID_UTF;
        Title = pcre2_compile(
            reinterpret_cast<PCRE2_SPTR>(YouTubeTitlePattern), PCRE2_ZERO_TERMINATED, options, &err, &offset, nullptr);
        Map = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(YouTubeFormatMapPattern), PCRE2_ZERO_TERMINATED, options, &err,
            &offset, nullptr);
        Data = pcre2_match_data_create(4, nullptr);
    }
    ~TScan()
    {
        pcre2_match_data_free(Data);
        pcre2_code_free(Title);
        pcre2_code_free(Map);
    }
    // Offsets of the two first matches.
    size_t Run(const std::string& page)
    {
        size_t found = 0;
        for (pcre2_code* code : { Title, Map })
            if (pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(page.data()), page.size(), 0, 0, Data, nullptr) > 0)
                found += pcre2_get_ovector_pointer(Data)[0];
        return found;
    }
};

// Every line converted and put to both patterns in turn, as the loop reads without its look-ahead for the
// patterns' fixed text: shown for what that look-ahead saves.
size_t EveryLine(const std::string& page, TRegExp& regExp)
{
    size_t found = 0;
    std::string s;
    size_t pos = 0;
    bool title = false;
    bool map = false;
    while (pos < page.size() && !(title && map)) {
        size_t end = page.find_first_of("\r\n", pos);
        if (end == std::string::npos)
            end = page.size();
        if (platform::Utf8ToCodePage(std::string_view(page).substr(pos, end - pos), s) && !s.empty()) {
            if (!title) {
                regExp.Pattern = YouTubeTitlePattern;
                title = regExp.Test(s);
            }
            if (!map) {
                regExp.Pattern = YouTubeFormatMapPattern;
                map = regExp.Test(s);
            }
            found += title + map;
        }
        pos = end + 1;
    }
    return found;
}

} // namespace

int main()
{
    const std::string page = MakePage();
    TRegExp regExp;
    regExp.IgnoreCase = true;
    regExp.Global = true;
    TScan scan;

    const TYouTubePage check = ReadYouTubePage(page, regExp);
    if (check.Title.empty() || check.FormatMap.empty() || scan.Run(page) == 0) {
        std::fprintf(stderr, "the page was not read\n");
        return 1;
    }

    size_t sink = 0;
    auto timed = [&sink](auto&& f) {
        const auto t0 = Clock::now();
        sink += f();
        return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    constexpr int Pairs = 41;
    const TPaired r = RunPaired(
        Pairs, [&] { return timed([&] { return scan.Run(page); }); },
        [&] { return timed([&] { return ReadYouTubePage(page, regExp).Title.size(); }); }, 3);
    std::vector<double> everyLine;
    for (int round = 0; round < 5; ++round)
        everyLine.push_back(timed([&] { return EveryLine(page, regExp); }));
    std::printf("page %.2f MB, title and map on its last lines (%zu)\n", page.size() / 1e6, sink % 10);
    PrintPairedHeader("PCRE2 scan", "analysis", Pairs);
    PrintPaired("one scan per pattern / the line loop", r, 1e3, "ms", "ratio <= 1.5");
    std::printf("every line through both patterns: median %.3f ms\n", TPaired::Median(everyLine) * 1e3);
    return 0;
}
