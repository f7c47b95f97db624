// ParseLine on arbitrary bytes: never crashes, and an accepted line counts cleanly in Stats.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "emberwick/internal/parser/log_entry.hpp"
#include "emberwick/internal/parser/stats.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto entry = emberwick::parser::ParseLine(line);
    if (!entry) return 0;
    // What ParseLine promises of every entry it gives.
    if (entry->Request.Host.empty() || entry->Status == 0) std::abort();
    if (!std::isfinite(entry->Timestamp) || !std::isfinite(entry->Duration)) std::abort();
    const auto stats = emberwick::parser::NewStats();
    stats->Add(*entry);
    stats->Add(*entry);
    if (stats->TotalRequests != 2 || stats->TopHosts->at(entry->Request.Host) != 2) std::abort();
    return 0;
}
