#pragma once
// The history aggregate that the remote script prints, and the shapes the dashboard needs.
//
// The script reduces each log file to figures per hour: requests, bytes, response-time sum and
// histogram, status codes, every host (up to 1,000 an hour) and the 100 busiest addresses and
// paths of the hour. A window made of whole hours therefore has exact totals, codes,
// percentiles (within the histogram's bound) and host counts; its address and path lists are
// sums of each hour's kept entries, exact for every entry that was kept in all its hours.
//
// Times are whole Unix seconds held as std::chrono::sys_seconds; the views print them in the
// local time zone. Bucket starts are multiples of the bucket length counted from the epoch.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "emberwick/internal/parser/count_map.hpp"
#include "emberwick/internal/parser/latency_histogram.hpp"
#include "emberwick/internal/parser/stats.hpp"
#include "support/result.hpp"

namespace emberwick::parser {

// What the script counted in one hour of one or more files.
struct HourFigures {
    std::int64_t Requests = 0;
    std::int64_t Bytes = 0;
    double DurationSum = 0;  // seconds
    std::int64_t Skipped = 0;
    std::map<std::int64_t, std::int64_t> StatusCodes;
    LatencyHistogram Latency;
    CountMap Hosts;
    CountMap Addresses;
    CountMap Paths;
};

// One request answered with status 400 or more; texts as logged ("" when missing).
struct ErrorEntry {
    std::chrono::sys_seconds Time{};
    std::int64_t Status = 0;
    std::string Method;
    std::string URI;
    std::string Host;
    std::string RemoteIP;
    std::string Server;  // which server logged it, once the histories of several are merged
};

// One bar of the history chart.
struct Bucket {
    std::chrono::sys_seconds Time{};  // start of the bar
    std::int64_t Requests = 0;
    std::int64_t Bytes = 0;
    std::int64_t Errors = 0;  // answered with 4xx or 5xx
};

struct AggregatedHistory {
    std::map<std::int64_t, HourFigures> Hours;  // by the hour's start in Unix seconds
    // Lines of files in which no request could be read, so that no hour is known for them.
    std::int64_t UndatedSkipped = 0;
    std::vector<ErrorEntry> Errors;  // in the order of the text

    // Adds `other`'s figures hour by hour, so that every figure of the sum equals the sum of the
    // figures; its error records join these, marked as logged by `server`.
    void Merge(const AggregatedHistory& other, std::string_view server);
    // Keeps the hours and errors from `since` (Unix seconds, a whole hour) on.
    void FilterSince(std::int64_t since);
    // The figures of all hours kept.
    std::shared_ptr<Stats> ToStats() const;
    // Bars of `size` (a whole number of hours) from the one holding `from` to the one holding
    // `until`, oldest first; a bar without requests is there with zeros.
    std::vector<Bucket> ToBuckets(std::chrono::seconds size, std::chrono::sys_seconds from,
                                  std::chrono::sys_seconds until) const;
    // At most n error records, newest first; of equal times, the later in the text first.
    std::vector<ErrorEntry> RecentErrors(int n) const;
};

}  // namespace emberwick::parser
