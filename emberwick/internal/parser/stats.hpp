#pragma once
// Running request totals: the live figures and, through ToStats, those of a history window.

#include <cstdint>
#include <map>
#include <memory>

#include "emberwick/internal/parser/count_map.hpp"
#include "emberwick/internal/parser/latency_histogram.hpp"
#include "emberwick/internal/parser/log_entry.hpp"

namespace emberwick::parser {

class Stats {
public:
    std::int64_t TotalRequests = 0;
    std::int64_t TotalBytes = 0;
    std::map<std::int64_t, std::int64_t> StatusCodes;  // status code -> requests
    // Held by pointer because a window's Stats shares these maps with its history (and a
    // copy of a Stats shares them too). Never null once made by NewStats or ToStats.
    std::shared_ptr<CountMap> TopHosts;  // host -> requests
    std::shared_ptr<CountMap> TopIPs;    // client address -> requests ("" when not logged)
    std::shared_ptr<CountMap> TopPaths;  // request path without its query -> requests
    double AvgDurationMs = 0;
    LatencyHistogram Latency;  // for the percentiles
    // Lines that were no readable request: not JSON, another kind of record, a wrong type.
    std::int64_t SkippedLines = 0;
    // Keys each map keeps when counting (0: all); beyond it the least counted go (CountBounded).
    std::size_t KeyLimit = 0;
    // Grows with every request counted; while it is 0 the Top* lists below are empty and
    // a reader ranks the maps themselves (a history window is filled without Add).
    std::uint64_t Changes = 0;
    // The largest counts of TopHosts, TopIPs and TopPaths as Add keeps them.
    TopKeys HostTop, IPTop, PathTop;

    // Counts one request. An entry without a duration counts as 0 ms in the average.
    void Add(const LogEntry& entry);
    void CountSkipped(std::int64_t lines = 1);
    // Starts fetching the map entries that Add(entry) will touch.
    void Prefetch(const LogEntry& entry) const;
    // Average transfer rate over `elapsed` seconds; 0 unless elapsed > 0.
    double BytesPerSec(double elapsed) const;

private:
    double durationSum = 0;  // milliseconds
    std::int64_t durationN = 0;
    std::int64_t hostFloor = 0, ipFloor = 0, pathFloor = 0;  // of CountBounded
};

// An empty Stats with its maps created, keeping `keyLimit` keys per map (0: all).
std::shared_ptr<Stats> NewStats(std::size_t keyLimit = 0);

// The path of a request URI: everything before the query.
std::string_view PathOf(std::string_view uri);

}  // namespace emberwick::parser
