/*
 * Counts durations in buckets whose width grows with the duration, and estimates quantiles from
 * those counts. BucketOf and MiddleOf must stay inverse to each other, because Quantile finds a
 * bucket by rank and reports its middle. Changes to the counts pass through AddToBucket, which
 * keeps the total equal to their sum.
 */
#include "emberwick/internal/parser/latency_histogram.hpp"

#include <algorithm>
#include <cmath>

#include "emberwick/internal/parser/text_fields.hpp"

namespace emberwick::parser {
namespace {

// Powers of two up to 2^62 ns (146 years); longer times share the last bucket.
constexpr int kMaxExponent = 62;
// Bucket 0 plus 63 exponents of 32 buckets each, 2017 in all.
constexpr int kBuckets = 1 + (kMaxExponent + 1) * LatencyHistogram::kSubBuckets;

}  // namespace

int LatencyHistogram::BucketOf(double seconds) {
    const double ns = seconds * 1e9;
    if (!(ns >= 1)) return 0;  // also NaN
    int exponent = 0;
    // ns = m · 2^exponent with m in [0.5, 1): both are exact.
    const double m = std::frexp(ns, &exponent);
    // Moves the mantissa from [0.5, 1) to [1, 2). For 3 ns, m is 0.75 and the exponent goes from 2
    // to 1, so sub is 16 and the bucket 1 + 32 + 16 = 49.
    --exponent;
    if (exponent > kMaxExponent) return kBuckets - 1;
    const int sub = static_cast<int>((2 * m - 1) * kSubBuckets);
    return 1 + exponent * kSubBuckets + sub;
}

double LatencyHistogram::MiddleOf(int bucket) {
    if (bucket <= 0) return 0;
    const int exponent = (bucket - 1) / kSubBuckets;
    const int sub = (bucket - 1) % kSubBuckets;
    // Undoes BucketOf: bucket 49 gives exponent 1 and sub 16, so low is 3 ns, the width 0.0625 ns
    // and the middle 3.03125 ns.
    const double low = std::ldexp(1.0 + static_cast<double>(sub) / kSubBuckets, exponent);
    const double width = std::ldexp(1.0 / kSubBuckets, exponent);
    return (low + width / 2) / 1e9;
}

void LatencyHistogram::Add(double seconds) { AddToBucket(BucketOf(seconds), 1); }

void LatencyHistogram::AddToBucket(int bucket, std::int64_t count) {
    if (bucket < 0 || bucket >= kBuckets) return;
    const auto index = static_cast<std::size_t>(bucket);
    // Grows just to the highest bucket used, so histograms may differ in length.
    if (counts_.size() <= index) counts_.resize(index + 1);
    counts_[index] = wrappingAdd(counts_[index], count);
    total_ = wrappingAdd(total_, count);
}

void LatencyHistogram::Merge(const LatencyHistogram& other) {
    for (std::size_t i = 0; i < other.counts_.size(); ++i) {
        if (other.counts_[i] != 0) AddToBucket(static_cast<int>(i), other.counts_[i]);
    }
}

double LatencyHistogram::Quantile(double q) const {
    if (total_ <= 0) return 0;
    // With 10 times, q = 0.95 gives rank 10; the minimum of 1 keeps a tiny q from stopping at an
    // empty bucket.
    const auto rank = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(q * static_cast<double>(total_))));
    std::int64_t seen = 0;
    for (std::size_t i = 0; i < counts_.size(); ++i) {
        seen += counts_[i];
        if (seen >= rank) return MiddleOf(static_cast<int>(i));
    }
    return MiddleOf(static_cast<int>(counts_.size()) - 1);
}

}  // namespace emberwick::parser
