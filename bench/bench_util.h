// Small helpers the benchmarks share: a clock, medians, and running from below the assets.
#ifndef BENCH_UTIL_H
#define BENCH_UTIL_H

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

inline double now_ms()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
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
