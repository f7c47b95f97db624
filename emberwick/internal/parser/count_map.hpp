#pragma once
// Request counts keyed by text (host name, client address), looked up without copying the key.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace emberwick::parser {

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

using CountMap = std::unordered_map<std::string, std::int64_t, TextHash, std::equal_to<>>;

}  // namespace emberwick::parser
