// The benchmarks' statistics: what their reports' medians and ratios are made of.
#include "../bench/bench_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(BenchMedian, IsTheMiddleOfTheSortedSamples)
{
    struct Case {
        std::vector<double> samples;
        double median;
    };
    // Unsorted on purpose: the middle sample as taken is never the median here.
    for (const Case& c : std::vector<Case>{{{7}, 7},
                                           {{5, 1, 3}, 3},
                                           {{9, 1, 8, 2, 7}, 7},
                                           {{3, 3, 1}, 3},
                                           {{4, 1, 3, 2}, 2.5},
                                           {{10, 0}, 5}})
        EXPECT_DOUBLE_EQ(c.median, median(c.samples)) << "of " << c.samples.size() << " samples, first " << c.samples[0];
}

TEST(BenchMedian, OfNoSamplesIsNoNumber)
{
    EXPECT_TRUE(std::isnan(median({})));
    EXPECT_TRUE(std::isnan(spread({}).median));
}

TEST(BenchRatios, AreTakenRoundByRound)
{
    const std::vector<double> r = ratios({2, 9, 4}, {1, 3, 8});
    ASSERT_EQ(3u, r.size());
    EXPECT_DOUBLE_EQ(2, r[0]);
    EXPECT_DOUBLE_EQ(3, r[1]);
    EXPECT_DOUBLE_EQ(0.5, r[2]);
    // A measure without its floor is no round.
    EXPECT_EQ(2u, ratios({2, 9, 4}, {1, 3}).size());
}

TEST(BenchRatios, SpreadIsMedianLowestAndHighest)
{
    const Spread s = spread({3, 0.5, 2});
    EXPECT_DOUBLE_EQ(2, s.median);
    EXPECT_DOUBLE_EQ(0.5, s.low);
    EXPECT_DOUBLE_EQ(3, s.high);
}

} // namespace
