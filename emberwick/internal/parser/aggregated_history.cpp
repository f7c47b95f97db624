/*
 * Combines per-hour request figures and turns them into totals, chart bars and an error list.
 * Merge folds one history into another by hour start, FilterSince drops what lies before a point
 * in time, and the const methods compute their results from whatever is left, so a window has to
 * be filtered before they are called. Durations stay a plain sum of seconds until ToStats divides
 * them, which lets hours be added without losing the average.
 */
#include "emberwick/internal/parser/aggregated_history.hpp"

#include <algorithm>

#include "emberwick/internal/parser/text_fields.hpp"

namespace emberwick::parser {
namespace {

std::int64_t unixSeconds(std::chrono::sys_seconds time) { return time.time_since_epoch().count(); }

void addAll(CountMap& into, const CountMap& from) {
    for (const auto& [key, count] : from) {
        auto& total = into[key];
        total = wrappingAdd(total, count);
    }
}

// The start of the bar of `size` seconds that holds `t`, also for times before 1970.
std::int64_t barStart(std::int64_t t, std::int64_t size) {
    // Division rounds toward zero, so a negative time with a remainder must go one bar further
    // down: t = -1 with size 3600 gives q = 0 and remainder -1, hence -3600 and not 0.
    const std::int64_t q = t / size;
    return (t % size < 0 ? q - 1 : q) * size;
}

}  // namespace

void AggregatedHistory::Merge(const AggregatedHistory& other, std::string_view server) {
    UndatedSkipped = wrappingAdd(UndatedSkipped, other.UndatedSkipped);
    for (const auto& [start, from] : other.Hours) {
        // An hour seen for the first time is created with zeros here, so new and shared hours take
        // the same path.
        HourFigures& into = Hours[start];
        into.Requests = wrappingAdd(into.Requests, from.Requests);
        into.Bytes = wrappingAdd(into.Bytes, from.Bytes);
        into.DurationSum += from.DurationSum;
        into.Skipped = wrappingAdd(into.Skipped, from.Skipped);
        for (const auto& [code, count] : from.StatusCodes) {
            auto& total = into.StatusCodes[code];
            total = wrappingAdd(total, count);
        }
        into.Latency.Merge(from.Latency);
        addAll(into.Hosts, from.Hosts);
        addAll(into.Addresses, from.Addresses);
        addAll(into.Paths, from.Paths);
    }
    // Appending keeps the order of the text, which RecentErrors needs to rank equal times.
    for (const auto& e : other.Errors) {
        Errors.push_back(e);
        Errors.back().Server = server;
    }
}

void AggregatedHistory::FilterSince(std::int64_t since) {
    // An hour that starts before `since` goes as a whole, even if part of it lies after.
    Hours.erase(Hours.begin(), Hours.lower_bound(since));
    std::erase_if(Errors, [&](const ErrorEntry& e) { return unixSeconds(e.Time) < since; });
}

std::shared_ptr<Stats> AggregatedHistory::ToStats() const {
    auto stats = NewStats();
    double durationSum = 0;
    // Undated lines belong to no hour, so they count in full whatever window was filtered.
    stats->SkippedLines = UndatedSkipped;
    for (const auto& [start, hour] : Hours) {
        stats->TotalRequests = wrappingAdd(stats->TotalRequests, hour.Requests);
        stats->TotalBytes = wrappingAdd(stats->TotalBytes, hour.Bytes);
        stats->SkippedLines = wrappingAdd(stats->SkippedLines, hour.Skipped);
        durationSum += hour.DurationSum;
        for (const auto& [code, count] : hour.StatusCodes) {
            auto& total = stats->StatusCodes[code];
            total = wrappingAdd(total, count);
        }
        stats->Latency.Merge(hour.Latency);
        addAll(*stats->TopHosts, hour.Hosts);
        addAll(*stats->TopIPs, hour.Addresses);
        addAll(*stats->TopPaths, hour.Paths);
    }
    // Dividing the sums weights each hour by its traffic: 1 s over 1 request and 1 s over 3
    // requests give 500 ms, not the 667 ms that averaging the hourly averages would.
    if (stats->TotalRequests > 0) stats->AvgDurationMs = durationSum / static_cast<double>(stats->TotalRequests) * 1000;
    return stats;
}

std::vector<Bucket> AggregatedHistory::ToBuckets(std::chrono::seconds size, std::chrono::sys_seconds from,
                                                 std::chrono::sys_seconds until) const {
    // The figures are per hour, so no bar can be finer than that; the minimum also rules out a
    // division by zero.
    const std::int64_t secs = std::max<std::int64_t>(3600, size.count());
    const std::int64_t first = barStart(unixSeconds(from), secs);
    const std::int64_t last = barStart(unixSeconds(until), secs);
    std::vector<Bucket> bars;
    // Both ends are included: hourly bars from 10:20 to 12:05 UTC start at 10:00, 11:00 and 12:00.
    for (std::int64_t start = first; start <= last; start += secs)
        bars.push_back(Bucket{.Time = std::chrono::sys_seconds{std::chrono::seconds{start}}});
    for (const auto& [start, hour] : Hours) {
        const std::int64_t key = barStart(start, secs);
        if (key < first || key > last) continue;
        // Bar starts lie `secs` apart from `first`, so the division is exact, and the range check
        // above keeps the index inside the vector.
        Bucket& bar = bars[static_cast<std::size_t>((key - first) / secs)];
        bar.Requests = wrappingAdd(bar.Requests, hour.Requests);
        bar.Bytes = wrappingAdd(bar.Bytes, hour.Bytes);
        for (const auto& [code, count] : hour.StatusCodes) {
            if (code >= 400) bar.Errors = wrappingAdd(bar.Errors, count);
        }
    }
    return bars;
}

std::vector<ErrorEntry> AggregatedHistory::RecentErrors(int n) const {
    if (n <= 0) return {};
    // Reversed first, so that the stable sort leaves the later record ahead among equal times.
    std::vector<ErrorEntry> newest(Errors.rbegin(), Errors.rend());
    std::stable_sort(newest.begin(), newest.end(),
                     [](const ErrorEntry& a, const ErrorEntry& b) { return a.Time > b.Time; });
    if (newest.size() > static_cast<std::size_t>(n)) newest.resize(static_cast<std::size_t>(n));
    return newest;
}

}  // namespace emberwick::parser
