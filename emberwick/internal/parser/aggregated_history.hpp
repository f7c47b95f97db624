#pragma once
// The history aggregate that the remote script prints, and the shapes the dashboard needs.
//
// Times are whole Unix seconds held as std::chrono::sys_seconds; the views print them in the
// local time zone. Nothing here depends on the zone: bucket starts stay multiples of the bucket
// length counted from the epoch.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "emberwick/internal/parser/count_map.hpp"
#include "emberwick/internal/parser/stats.hpp"
#include "support/result.hpp"

namespace emberwick::parser {

// One hour bucket as the script writes it.
struct AggregatedBucket {
    std::chrono::sys_seconds Time{};  // start of the bucket
    std::int64_t Requests = 0;
    std::int64_t Bytes = 0;
    std::int64_t Status2xx = 0;
    std::int64_t Status3xx = 0;
    std::int64_t Status4xx = 0;
    std::int64_t Status5xx = 0;  // 500 and above
};

// One request answered with status 400 or more; texts are raw from the log ("?" when missing).
struct ErrorEntry {
    std::chrono::sys_seconds Time{};
    std::int64_t Status = 0;
    std::string Method;
    std::string URI;
    std::string Host;
    std::string RemoteIP;
};

// One bar of the history chart.
struct Bucket {
    std::chrono::sys_seconds Time{};  // start of the bar
    std::int64_t Requests = 0;
    std::int64_t Bytes = 0;
};

struct AggregatedHistory {
    std::vector<AggregatedBucket> Buckets;  // distinct starts, oldest first
    // Shared with the Stats that ToStats makes; never null.
    std::shared_ptr<CountMap> TopHosts = std::make_shared<CountMap>();
    std::shared_ptr<CountMap> TopIPs = std::make_shared<CountMap>();
    std::int64_t TotalReqs = 0;
    std::int64_t TotalBytes = 0;
    double DurSumSecs = 0;
    std::vector<ErrorEntry> Errors;  // in the order of the text

    // Narrows buckets, totals and errors to times >= since (Unix seconds). The average
    // response time of the whole history is kept; host and address counts are not narrowed.
    void FilterSince(std::int64_t since);
    // The window's figures; its host and address maps are this history's own.
    std::shared_ptr<Stats> ToStats() const;
    // Requests and bytes summed into bars of `size` (at least one second), oldest first.
    std::vector<Bucket> ToBuckets(std::chrono::nanoseconds size) const;
    // At most n error records, newest first; equal times come out in no fixed order.
    std::vector<ErrorEntry> RecentErrors(int n) const;
};

// Reads the script's text, merging any number of blocks by summing. Malformed data lines are
// skipped; fails only when the text has no section line at all.
support::Result<std::shared_ptr<AggregatedHistory>> ParseAggregatedOutput(std::string_view text);

}  // namespace emberwick::parser
