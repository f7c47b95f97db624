#include "emberwick/internal/parser/stats.hpp"

#include "emberwick/internal/parser/text_fields.hpp"

namespace emberwick::parser {
namespace {

void countOne(CountMap& counts, std::string_view key) {
    auto found = counts.find(key);
    if (found == counts.end()) {
        counts.emplace(std::string(key), 1);
    } else {
        found->second = wrappingAdd(found->second, 1);
    }
}

}  // namespace

void Stats::Add(const LogEntry& entry) {
    TotalRequests = wrappingAdd(TotalRequests, 1);
    TotalBytes = wrappingAdd(TotalBytes, entry.Size);
    auto& status = StatusCodes[entry.Status];
    status = wrappingAdd(status, 1);
    countOne(*TopHosts, entry.Request.Host);
    countOne(*TopIPs, entry.Request.RemoteIP);
    countOne(*TopPaths, PathOf(entry.Request.URI));
    Latency.Add(entry.Duration);
    durationSum += entry.Duration * 1000;
    durationN = wrappingAdd(durationN, 1);
    if (durationN > 0) AvgDurationMs = durationSum / static_cast<double>(durationN);
}

void Stats::CountSkipped(std::int64_t lines) { SkippedLines = wrappingAdd(SkippedLines, lines); }

double Stats::BytesPerSec(double elapsed) const {
    if (elapsed <= 0) return 0;
    return static_cast<double>(TotalBytes) / elapsed;
}

std::shared_ptr<Stats> NewStats() {
    auto stats = std::make_shared<Stats>();
    stats->TopHosts = std::make_shared<CountMap>();
    stats->TopIPs = std::make_shared<CountMap>();
    stats->TopPaths = std::make_shared<CountMap>();
    return stats;
}

std::string_view PathOf(std::string_view uri) { return uri.substr(0, uri.find('?')); }

}  // namespace emberwick::parser
