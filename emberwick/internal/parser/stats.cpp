/*
 * Adds each request to running totals: plain sums, three bounded maps with their floors and top
 * lists, the latency histogram and the average. Prefetch derives the same three keys as Add, the
 * path again through PathOf, or it would fetch entries that Add doesn't touch. Both dereference
 * the map pointers unchecked, so a Stats must get its maps, as NewStats gives them, before either
 * is called.
 */
#include "emberwick/internal/parser/stats.hpp"

#include "emberwick/internal/parser/text_fields.hpp"

namespace emberwick::parser {

void Stats::Add(const LogEntry& entry) {
    TotalRequests = wrappingAdd(TotalRequests, 1);
    TotalBytes = wrappingAdd(TotalBytes, entry.Size);
    auto& status = StatusCodes[entry.Status];
    status = wrappingAdd(status, 1);
    CountBounded(*TopHosts, entry.Request.Host, KeyLimit, hostFloor, HostTop);
    CountBounded(*TopIPs, entry.Request.RemoteIP, KeyLimit, ipFloor, IPTop);
    CountBounded(*TopPaths, PathOf(entry.Request.URI), KeyLimit, pathFloor, PathTop);
    ++Changes;
    Latency.Add(entry.Duration);
    // Duration is in seconds and the sum in milliseconds: 0.0015 adds 1.5.
    durationSum += entry.Duration * 1000;
    durationN = wrappingAdd(durationN, 1);
    if (durationN > 0) AvgDurationMs = durationSum / static_cast<double>(durationN);
}

void Stats::Prefetch(const LogEntry& entry) const {
    TopHosts->prefetch(entry.Request.Host);
    TopIPs->prefetch(entry.Request.RemoteIP);
    TopPaths->prefetch(PathOf(entry.Request.URI));
}

void Stats::CountSkipped(std::int64_t lines) { SkippedLines = wrappingAdd(SkippedLines, lines); }

double Stats::BytesPerSec(double elapsed) const {
    if (elapsed <= 0) return 0;
    return static_cast<double>(TotalBytes) / elapsed;
}

std::shared_ptr<Stats> NewStats(std::size_t keyLimit) {
    auto stats = std::make_shared<Stats>();
    stats->KeyLimit = keyLimit;
    stats->TopHosts = std::make_shared<CountMap>();
    stats->TopIPs = std::make_shared<CountMap>();
    stats->TopPaths = std::make_shared<CountMap>();
    return stats;
}

// Without a '?' find returns npos and substr keeps the whole URI. The result is a view into the
// caller's text.
std::string_view PathOf(std::string_view uri) { return uri.substr(0, uri.find('?')); }

}  // namespace emberwick::parser
