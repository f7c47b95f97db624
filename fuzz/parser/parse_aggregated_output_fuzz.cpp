// ParseAggregatedOutput and the window transforms on arbitrary text: never crash, the bars
// cover the axis in order and add up to the window's requests.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "emberwick/internal/parser/aggregated_history.hpp"
#include "emberwick/internal/parser/parse_aggregated_output.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using std::chrono::hours;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto result = emberwick::parser::ParseAggregatedOutput(text);
    if (!result) return 0;
    auto& history = **result;
    // A multiple of 3600 and of 6 * 3600, so the axis below starts exactly on an hour and on a
    // six-hour step.
    constexpr std::int64_t since = 1797724800;
    history.FilterSince(since);
    for (const auto& [start, hour] : history.Hours)
        if (start < since || start % 3600 != 0) std::abort();
    const auto stats = history.ToStats();

    const std::chrono::sys_seconds from{std::chrono::seconds{since}};
    const auto bars = history.ToBuckets(hours(6), from, from + hours(24 * 7));
    // Seven days in steps of six hours make 28 bars; the 29th starts at the end point itself.
    if (bars.size() != 29) std::abort();
    std::int64_t barRequests = 0;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        if (i > 0 && bars[i].Time - bars[i - 1].Time != hours(6)) std::abort();
        // Added as unsigned because the counts come from the input: a sum too large for 64 bits
        // wraps, where signed overflow would be undefined.
        barRequests = static_cast<std::int64_t>(static_cast<std::uint64_t>(barRequests) +
                                                static_cast<std::uint64_t>(bars[i].Requests));
    }
    // The last bar ends 174 hours after `since` (168 + 6). An hour starting later counts in the
    // total but lies beyond the bars, so the sums are compared only when there is none.
    const bool allInRange = history.Hours.empty() || history.Hours.rbegin()->first < since + 24 * 7 * 3600 + 6 * 3600;
    if (allInRange && barRequests != stats->TotalRequests) std::abort();

    const auto errors = history.RecentErrors(100);
    if (errors.size() > 100 || errors.size() > history.Errors.size()) std::abort();
    // Newest first; entries with equal times may stand in either order.
    for (std::size_t i = 1; i < errors.size(); ++i)
        if (errors[i - 1].Time < errors[i].Time) std::abort();
    return 0;
}
