#pragma once
// Request counts keyed by text (host name, client address, path), and the bounded form the
// live figures use. An open-addressing table: every access-log line looks up three keys, and a
// node-based map spent a quarter of the decode time walking its buckets. Looked up with a
// string_view, without copying the key.

#include <absl/container/flat_hash_map.h>
#include <absl/hash/hash.h>
#include <absl/strings/string_view.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace emberwick::parser {

// absl's own string hash, reached through std::string_view (Debian's absl has a string_view
// type of its own).
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
        return absl::Hash<absl::string_view>{}(absl::string_view(text.data(), text.size()));
    }
};

using CountMap = absl::flat_hash_map<std::string, std::int64_t, TextHash, std::equal_to<>>;

// Keys each live map keeps: a dashboard left open for weeks sees millions of addresses.
inline constexpr std::size_t liveKeyLimit = 100000;

// The largest counts of one CountMap, kept up to date as its keys are counted, so that a
// ranking never walks the map: with a hundred thousand keys that walk costs tens of
// milliseconds, on every frame while traffic comes in.
class TopKeys {
public:
    // More than any screen shows of one ranking.
    static constexpr std::size_t kept = 128;

    // `key` of the map was just counted up to `count`.
    void counted(std::string_view key, std::int64_t count);
    // Starts again from the map's largest counts (after keys were removed from it).
    void rebuild(const CountMap& counts);
    // The kept keys and counts by rank: count descending, then key.
    std::vector<std::pair<std::string, std::int64_t>> ranked() const;

private:
    void findLeast();

    // Copies of the keys: the map's own entries move when it grows.
    CountMap entries_;        // at most `kept`
    std::int64_t least_ = 0;  // the smallest count among them once full
};

// Counts one more `key`, keeping about `limit` keys (0: every key) in the manner of
// Space-Saving: when half as many more have come in, the least counted go, and a key that comes
// (back) after that starts from `floor`, the highest count that went. A count is therefore at
// most `floor` above the truth, and a key counted more often than that is never lost: the top
// of the list stays right however many keys pass. `top` follows the map.
void CountBounded(CountMap& counts, std::string_view key, std::size_t limit, std::int64_t& floor, TopKeys& top);

}  // namespace emberwick::parser
