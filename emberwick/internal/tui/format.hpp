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
    std::vector<kv> ranked;
    ranked.reserve(counts.size());
    for (const auto& [key, val] : counts) ranked.push_back({std::string(key), static_cast<std::int64_t>(val)});
    const std::size_t keep = std::min(ranked.size(), static_cast<std::size_t>(std::max(n, 0)));
    const auto by_rank = [](const kv& a, const kv& b) { return a.val != b.val ? a.val > b.val : a.key < b.key; };
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(keep), ranked.end(), by_rank);
    ranked.resize(keep);
    return ranked;
}

}  // namespace emberwick::tui
