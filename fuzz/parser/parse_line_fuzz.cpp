// ParseLine on arbitrary bytes: never crashes, decodes exactly as the full parser alone does,
// decodes a line in a padded buffer exactly as a copied one, and an accepted line counts
// cleanly in Stats.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "emberwick/internal/parser/parse_line.hpp"
#include "emberwick/internal/parser/stats.hpp"

namespace {

bool same(const emberwick::parser::LogEntry& a, const emberwick::parser::LogEntry& b) {
    const auto& x = a.Request;
    const auto& y = b.Request;
    return a.Timestamp == b.Timestamp && a.Level == b.Level && a.Logger == b.Logger && a.Duration == b.Duration &&
           a.Size == b.Size && a.Status == b.Status && x.Method == y.Method && x.URI == y.URI && x.Host == y.Host &&
           x.Proto == y.Proto && x.RemoteIP == y.RemoteIP;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto entry = emberwick::parser::ParseLine(line);
    const auto reference = emberwick::parser::ParseLineFully(line);
    if (entry.has_value() != reference.has_value() || (entry && !same(*entry, *reference))) std::abort();
    // The padding holds a closing brace and a status, which must never be read as the line's.
    std::string buffer(line);
    buffer += std::string(emberwick::parser::kLinePadding, '}').replace(0, 12, ",\"status\":1}");
    const auto padded = emberwick::parser::ParseLinePadded(std::string_view(buffer).substr(0, size));
    if (padded.has_value() != entry.has_value()) std::abort();
    if (!entry) return 0;
    if (padded->Request.Host != entry->Request.Host || padded->Status != entry->Status || padded->Size != entry->Size)
        std::abort();
    // What ParseLine promises of every entry it gives.
    if (entry->Request.Host.empty() || entry->Status == 0) std::abort();
    if (!std::isfinite(entry->Timestamp) || !std::isfinite(entry->Duration)) std::abort();
    const auto stats = emberwick::parser::NewStats();
    stats->Add(*entry);
    stats->Add(*entry);
    if (stats->TotalRequests != 2 || stats->TopHosts->at(entry->Request.Host) != 2) std::abort();
    return 0;
}
