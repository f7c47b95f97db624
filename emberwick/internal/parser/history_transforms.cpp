/*
 * Derives narrowed windows, totals, chart bars and recent errors from time buckets and running
 * totals. FilterSince rewrites the buckets, totals and errors in place, and the const methods read
 * that state, so it has to run before them.
 */
#include <algorithm>
#include <map>

#include "emberwick/internal/parser/aggregated_history.hpp"
#include "emberwick/internal/parser/text_fields.hpp"

namespace emberwick::parser {
namespace {

std::int64_t unixSeconds(std::chrono::sys_seconds time) { return time.time_since_epoch().count(); }

}  // namespace

void AggregatedHistory::FilterSince(std::int64_t since) {
    // The average over everything read is kept for the narrowed window.
    const double avg = TotalReqs > 0 ? DurSumSecs / static_cast<double>(TotalReqs) : 0;

    std::erase_if(Buckets, [&](const AggregatedBucket& b) { return unixSeconds(b.Time) < since; });
    TotalReqs = 0;
    TotalBytes = 0;
    // The totals are counted again from the buckets that remain, so they match the narrowed
    // window.
    for (const AggregatedBucket& bucket : Buckets) {
        TotalReqs = wrappingAdd(TotalReqs, bucket.Requests);
        TotalBytes = wrappingAdd(TotalBytes, bucket.Bytes);
    }
    // Scaled to the requests kept, so that ToStats arrives at the same average: 10 s over 100
    // requests with 40 kept becomes 4 s.
    DurSumSecs = avg * static_cast<double>(TotalReqs);

    std::erase_if(Errors, [&](const ErrorEntry& e) { return unixSeconds(e.Time) < since; });
}

std::shared_ptr<Stats> AggregatedHistory::ToStats() const {
    auto stats = NewStats();
    stats->TotalRequests = TotalReqs;
    stats->TotalBytes = TotalBytes;
    stats->TopHosts = TopHosts;
    stats->TopIPs = TopIPs;
    // Without requests the average stays as NewStats set it, which avoids dividing by zero.
    if (TotalReqs > 0) stats->AvgDurationMs = DurSumSecs / static_cast<double>(TotalReqs) * 1000;
    // Each class is counted under one code of that class; the views count by class.
    for (const AggregatedBucket& bucket : Buckets) {
        auto& codes = stats->StatusCodes;
        codes[200] = wrappingAdd(codes[200], bucket.Status2xx);
        codes[301] = wrappingAdd(codes[301], bucket.Status3xx);
        codes[404] = wrappingAdd(codes[404], bucket.Status4xx);
        codes[500] = wrappingAdd(codes[500], bucket.Status5xx);
    }
    return stats;
}

std::vector<Bucket> AggregatedHistory::ToBuckets(std::chrono::nanoseconds size) const {
    // The cast drops fractions of a second, so 1500 ms counts as 1 s; sizes below a second are
    // raised to 1 because the key is computed by dividing by it.
    const std::int64_t secs = std::max<std::int64_t>(1, std::chrono::duration_cast<std::chrono::seconds>(size).count());
    std::map<std::int64_t, Bucket> bars;  // by start, so already in time order
    for (const AggregatedBucket& bucket : Buckets) {
        // Starts are multiples of the size counted from the epoch, whatever the local zone.
        const std::int64_t key = secs * (unixSeconds(bucket.Time) / secs);
        // With bars of 300 s, buckets at 1000 and 1100 both get key 900 and share a bar. `created`
        // is true just for the first of them, which sets the start time. A stretch without buckets
        // gets no bar at all.
        auto [found, created] = bars.try_emplace(key);
        Bucket& bar = found->second;
        if (created) bar.Time = std::chrono::sys_seconds{std::chrono::seconds{key}};
        bar.Requests = wrappingAdd(bar.Requests, bucket.Requests);
        bar.Bytes = wrappingAdd(bar.Bytes, bucket.Bytes);
    }
    std::vector<Bucket> result;
    result.reserve(bars.size());
    for (const auto& [key, bar] : bars) result.push_back(bar);
    return result;
}

std::vector<ErrorEntry> AggregatedHistory::RecentErrors(int n) const {
    if (n <= 0) return {};
    // A copy is sorted, so the stored order of the errors is untouched. Records with equal times
    // come out in no particular order.
    std::vector<ErrorEntry> newest = Errors;
    std::sort(newest.begin(), newest.end(), [](const ErrorEntry& a, const ErrorEntry& b) { return a.Time > b.Time; });
    if (newest.size() > static_cast<std::size_t>(n)) newest.resize(static_cast<std::size_t>(n));
    return newest;
}

}  // namespace emberwick::parser
