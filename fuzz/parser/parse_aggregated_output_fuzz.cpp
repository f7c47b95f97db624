// ParseAggregatedOutput and the transforms on arbitrary text: never crash, keep their orders.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "emberwick/internal/parser/aggregated_history.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto result = emberwick::parser::ParseAggregatedOutput(text);
    if (!result) return 0;
    auto& history = **result;
    for (std::size_t i = 1; i < history.Buckets.size(); ++i)
        if (!(history.Buckets[i - 1].Time < history.Buckets[i].Time)) std::abort();

    const auto bars = history.ToBuckets(std::chrono::hours(6));
    for (std::size_t i = 1; i < bars.size(); ++i)
        if (!(bars[i - 1].Time < bars[i].Time)) std::abort();
    const auto errors = history.RecentErrors(100);
    if (errors.size() > 100 || errors.size() > history.Errors.size()) std::abort();
    for (std::size_t i = 1; i < errors.size(); ++i)
        if (errors[i - 1].Time < errors[i].Time) std::abort();

    history.FilterSince(1700000000);
    for (const auto& bucket : history.Buckets)
        if (bucket.Time.time_since_epoch().count() < 1700000000) std::abort();
    const auto stats = history.ToStats();
    if (stats->TopHosts != history.TopHosts || stats->TotalRequests != history.TotalReqs) std::abort();
    return 0;
}
