#pragma once
// Two sides timed in turn: each is warmed first, then A and B run alternately, and the ratio B / A is taken
// pair by pair. A drift of the machine's speed during the run then moves both halves of a pair alike, which
// medians of runs taken in a fixed order do not allow for. Each side returns the seconds of the work it
// measures, so that its own set-up stays out of the figure.

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

struct TPaired {
    std::vector<double> A;
    std::vector<double> B;
    std::vector<double> Ratios; // B / A of each pair

    [[nodiscard]] static double Median(std::vector<double> v)
    {
        if (v.empty())
            return 0;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    [[nodiscard]] static double Min(const std::vector<double>& v)
    {
        return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
    }
    [[nodiscard]] static double Max(const std::vector<double>& v)
    {
        return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
    }
    [[nodiscard]] double MedianRatio() const { return Median(Ratios); }
    [[nodiscard]] double MinRatio() const { return Min(Ratios); }
};

// `pairs` pairs after `warm` untimed runs of each side; a side that returns a negative time failed, and the
// run stops there with the pairs so far.
inline TPaired RunPaired(int pairs, const std::function<double()>& a, const std::function<double()>& b, int warm = 1)
{
    TPaired r;
    for (int i = 0; i < warm; ++i)
        if (a() < 0 || b() < 0)
            return r;
    for (int i = 0; i < pairs; ++i) {
        const double ta = a();
        const double tb = ta < 0 ? -1 : b();
        if (ta < 0 || tb < 0)
            break;
        r.A.push_back(ta);
        r.B.push_back(tb);
        r.Ratios.push_back(ta > 0 ? tb / ta : 0);
    }
    return r;
}

// One line: the median time of each side (scaled to `unit`), then the median and the minimum of the ratios
// and the goal.
inline void PrintPaired(const std::string& what, const TPaired& r, double scale, const char* unit, const char* goal)
{
    std::printf("%-44s %10.3f %-3s %10.3f %-3s %8.2f %8.2f  %s\n", what.c_str(), TPaired::Median(r.A) * scale, unit,
        TPaired::Median(r.B) * scale, unit, r.MedianRatio(), r.MinRatio(), goal);
    std::fflush(stdout);
}

inline void PrintPairedHeader(const char* a, const char* b, int pairs)
{
    std::printf("%d pairs, A and B alternating; ratio = B / A per pair\n", pairs);
    std::printf("%-44s %14s %14s %8s %8s  %s\n", "", a, b, "median", "min", "goal");
    std::fflush(stdout);
}
