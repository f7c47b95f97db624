#pragma once
// Number and text formatting shared by the dashboard's panels.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace emberwick::tui {

// One ranked entry of a count table.
struct kv {
    std::string key;
    std::int64_t val = 0;
    bool operator==(const kv&) const = default;
};

// 1024-based size with two decimals above 1 KB: "1023 B", "1.50 KB", "5120.00 GB".
std::string formatBytes(std::int64_t bytes);
// Decimal with thousands separators: 1234567 -> "1,234,567".
std::string formatComma(std::int64_t n);
// "DAY" from 24 hours on, else whole hours "6H", else whole minutes "30M".
std::string bucketSizeLabel(std::chrono::seconds size);
// The n largest counts, ties by key ascending (byte order). Works on any map of text to count.
template <typename CountMap>
std::vector<kv> topN(const CountMap& counts, int n);
// Whole minutes, as "0m", "5m", "1h5m".
std::string formatMinutes(std::chrono::duration<double> d);
// Rounded to the second, as "45s", "1m0s", "26h3m0s".
std::string formatDuration(std::chrono::duration<double> d);

template <typename CountMap>
std::vector<kv> topN(const CountMap& counts, int n) {
    // Ranked by pointer: only the keys shown are copied, whatever the map holds.
    std::vector<const typename CountMap::value_type*> entries;
    entries.reserve(counts.size());
    for (const auto& entry : counts) entries.push_back(&entry);
    const std::size_t keep = std::min(entries.size(), static_cast<std::size_t>(std::max(n, 0)));
    const auto by_rank = [](const auto* a, const auto* b) {
        return a->second != b->second ? a->second > b->second : a->first < b->first;
    };
    std::partial_sort(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(keep), entries.end(), by_rank);
    std::vector<kv> ranked;
    ranked.reserve(keep);
    for (std::size_t i = 0; i < keep; ++i)
        ranked.push_back({std::string(entries[i]->first), static_cast<std::int64_t>(entries[i]->second)});
    return ranked;
}

}  // namespace emberwick::tui
