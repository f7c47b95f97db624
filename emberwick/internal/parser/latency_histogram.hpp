#pragma once
// Response times in a log-linear histogram: each power of two of nanoseconds is split into 32
// equal buckets, so a bucket's middle is within 1/64 (1.6 %) of every time in it. The history
// script on the server computes the same bucket numbers (see the aggregation script).

#include <cstdint>
#include <vector>

namespace emberwick::parser {

class LatencyHistogram {
public:
    static constexpr int kSubBuckets = 32;

    // The bucket of a time in seconds: 0 below one nanosecond, else 1 + 32·e + s for
    // 2^e·(1 + s/32) ≤ nanoseconds < 2^e·(1 + (s+1)/32).
    static int BucketOf(double seconds);
    // The middle of a bucket, in seconds (0 for bucket 0).
    static double MiddleOf(int bucket);

    void Add(double seconds);
    // Adds `count` times to a bucket; a bucket out of range is ignored.
    void AddToBucket(int bucket, std::int64_t count);
    void Merge(const LatencyHistogram& other);

    std::int64_t Count() const { return total_; }
    // The nearest-rank quantile q (0 < q ≤ 1) in seconds, as its bucket's middle; 0 when empty.
    double Quantile(double q) const;

private:
    std::vector<std::int64_t> counts_;
    std::int64_t total_ = 0;
};

}  // namespace emberwick::parser
