// The response-time histogram: bucket bounds, the 2 % error bound and nearest-rank quantiles.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "emberwick/internal/parser/latency_histogram.hpp"

namespace emberwick::parser {
namespace {

TEST(LatencyHistogram, BucketsOfKnownTimes) {
    struct Case {
        const char* name;
        double seconds;
        int bucket;
    };
    for (const auto& c : {
             Case{"zero", 0, 0},
             Case{"below a nanosecond", 0.4e-9, 0},
             Case{"negative", -1, 0},
             Case{"one nanosecond", 1e-9, 1},
             Case{"two nanoseconds start the next power", 2e-9, 33},
             Case{"1.5 ns is the middle sub-bucket", 1.5e-9, 17},
             Case{"1024 ns", 1024e-9, 1 + 10 * 32},
             Case{"just below 2048 ns", 2047.9e-9, 1 + 10 * 32 + 31},
             Case{"146 years and more share the last bucket", 1e12, 1 + 63 * 32 - 1},
         }) {
        EXPECT_EQ(LatencyHistogram::BucketOf(c.seconds), c.bucket) << c.name;
    }
}

TEST(LatencyHistogram, EveryTimeIsWithinTwoPercentOfItsBucketsMiddle) {
    for (double seconds = 1e-9; seconds < 1e5; seconds *= 1.0137) {
        const double middle = LatencyHistogram::MiddleOf(LatencyHistogram::BucketOf(seconds));
        ASSERT_LE(std::fabs(middle - seconds) / seconds, 1.0 / 64 + 1e-12) << seconds;
    }
}

TEST(LatencyHistogram, QuantilesAreTheNearestRankWithinTheBound) {
    // 1,000 times from 1 ms to 1 s, in a shuffled order.
    std::vector<double> times;
    for (int i = 1; i <= 1000; ++i) times.push_back(std::pow(1000.0, i / 1000.0) / 1000);
    std::vector<double> shuffled = times;
    std::reverse(shuffled.begin() + 100, shuffled.end());
    LatencyHistogram histogram;
    for (double t : shuffled) histogram.Add(t);
    EXPECT_EQ(histogram.Count(), 1000);
    for (double q : {0.01, 0.5, 0.95, 0.99, 1.0}) {
        const double exact = times[static_cast<std::size_t>(std::ceil(q * 1000)) - 1];
        EXPECT_NEAR(histogram.Quantile(q), exact, exact * 0.02) << q;
    }
    EXPECT_EQ(LatencyHistogram().Quantile(0.5), 0);
}

TEST(LatencyHistogram, MergingEqualsAddingEverythingToOne) {
    LatencyHistogram a, b, all;
    for (int i = 0; i < 500; ++i) {
        const double t = 1e-4 * (i + 1);
        (i % 3 == 0 ? a : b).Add(t);
        all.Add(t);
    }
    b.AddToBucket(LatencyHistogram::BucketOf(7), 250);
    all.AddToBucket(LatencyHistogram::BucketOf(7), 250);
    a.Merge(b);
    EXPECT_EQ(a.Count(), 750);
    for (double q : {0.1, 0.5, 0.66, 0.67, 0.9, 0.99}) EXPECT_EQ(a.Quantile(q), all.Quantile(q)) << q;
    a.AddToBucket(-1, 5);
    a.AddToBucket(1 << 20, 5);
    EXPECT_EQ(a.Count(), 750) << "buckets out of range are ignored";
}

}  // namespace
}  // namespace emberwick::parser
