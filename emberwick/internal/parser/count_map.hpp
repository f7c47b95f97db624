#pragma once
// Request counts keyed by text (host name, client address, path). An open-addressing table:
// every access-log line looks up three keys, and a node-based map spent a quarter of the
// decode time walking its buckets. Looked up with a string_view, without copying the key.

#include <absl/container/flat_hash_map.h>
#include <absl/hash/hash.h>
#include <absl/strings/string_view.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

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

}  // namespace emberwick::parser
