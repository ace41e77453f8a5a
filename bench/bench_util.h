// Small helpers the benchmarks share: a clock, the statistics of their samples, and
// running from below the assets.
#ifndef BENCH_UTIL_H
#define BENCH_UTIL_H

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

inline double now_ms()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// The middle sample once sorted; of an even count, the mean of the middle two. No samples
// have no median (NaN, which prints as nan rather than as a time).
inline double median(std::vector<double> v)
{
    if (v.empty())
        return std::nan("");
    std::sort(v.begin(), v.end());
    const size_t half = v.size() / 2;
    return v.size() % 2 ? v[half] : (v[half - 1] + v[half]) / 2;
}

// Each round's measure over its floor, from samples taken side by side; a round without
// its pair is left out.
inline std::vector<double> ratios(const std::vector<double>& measured, const std::vector<double>& floor)
{
    std::vector<double> r;
    for (size_t i = 0; i < measured.size() && i < floor.size(); i++)
        r.push_back(measured[i] / floor[i]);
    return r;
}

struct Spread {
    double median, low, high;
};

inline Spread spread(const std::vector<double>& v)
{
    if (v.empty())
        return {std::nan(""), std::nan(""), std::nan("")};
    const auto [low, high] = std::minmax_element(v.begin(), v.end());
    return {median(v), *low, *high};
}

// The program reads ../color_mesh.* and ../models/: run from a directory directly below them.
inline void enter_run_dir()
{
    const std::string dir = std::string(KESTROLA_SOURCE_DIR) + "/bench";
    if (chdir(dir.c_str()) != 0) {
        perror(dir.c_str());
        exit(1);
    }
}

// Start-up prints the reader's progress lines; the benchmarks' own lines go to stderr.
class QuietStdout {
public:
    QuietStdout()
    {
        fflush(stdout);
        saved_ = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~QuietStdout()
    {
        fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
    }

private:
    int saved_;
};

#endif
