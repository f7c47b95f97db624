#include "emberwick/internal/parser/count_map.hpp"

#include <algorithm>
#include <vector>

#include "emberwick/internal/parser/text_fields.hpp"

namespace emberwick::parser {

namespace {

// Keeps the `limit` largest counts; raises `floor` to the largest count that goes.
void shed(CountMap& counts, std::size_t limit, std::int64_t& floor) {
    std::vector<std::int64_t> values;
    values.reserve(counts.size());
    for (const auto& [key, count] : counts) values.push_back(count);
    // The limit-th largest count: everything below it goes, and of the keys that have
    // exactly that count only as many stay as the limit has room for.
    const auto cut = values.begin() + static_cast<std::ptrdiff_t>(limit - 1);
    std::nth_element(values.begin(), cut, values.end(), std::greater<>());
    const std::int64_t threshold = *cut;
    auto roomAtThreshold = std::count(values.begin(), cut + 1, threshold);
    for (auto it = counts.begin(); it != counts.end();) {
        bool keep = it->second > threshold;
        if (it->second == threshold && roomAtThreshold > 0) {
            --roomAtThreshold;
            keep = true;
        }
        if (keep) {
            ++it;
            continue;
        }
        floor = std::max(floor, it->second);
        counts.erase(it++);  // the table's other iterators stay valid
    }
}

}  // namespace

void TopKeys::findLeast() {
    least_ = entries_.begin()->second;
    for (const auto& [key, count] : entries_) least_ = std::min(least_, count);
}

void TopKeys::counted(std::string_view key, std::int64_t count) {
    const bool full = entries_.size() == kept;
    // The common case of a long tail: a key that is not among the largest and stays below them.
    if (full && count <= least_) return;
    if (auto found = entries_.find(key); found != entries_.end()) {
        const bool wasLeast = found->second == least_;
        found->second = count;
        if (full && wasLeast) findLeast();
        return;
    }
    if (full) {
        entries_.erase(
            std::find_if(entries_.begin(), entries_.end(), [this](const auto& e) { return e.second == least_; }));
    }
    entries_.emplace(std::string(key), count);
    if (entries_.size() == kept) findLeast();
}

void TopKeys::rebuild(const CountMap& counts) {
    entries_.clear();
    for (const auto& [key, count] : counts) counted(key, count);
}

std::vector<std::pair<std::string, std::int64_t>> TopKeys::ranked() const {
    std::vector<std::pair<std::string, std::int64_t>> out(entries_.begin(), entries_.end());
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    return out;
}

void CountBounded(CountMap& counts, std::string_view key, std::size_t limit, std::int64_t& floor, TopKeys& top) {
    auto found = counts.find(key);
    if (found != counts.end()) {
        found->second = wrappingAdd(found->second, 1);
        top.counted(key, found->second);
        return;
    }
    const std::int64_t count = wrappingAdd(floor, 1);
    counts.emplace(std::string(key), count);
    top.counted(key, count);
    // Shedding half the limit at a time keeps its cost, a walk over the map, at a few steps
    // per new key.
    if (limit > 0 && counts.size() > limit + limit / 2) {
        shed(counts, limit, floor);
        top.rebuild(counts);
    }
}

}  // namespace emberwick::parser
