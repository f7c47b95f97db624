#pragma once
// Small text helpers shared by the two readers: field splitting and strict number reading
// (white-space trimming is support::trim_white_space).

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace emberwick::parser {

// Splits at runs of Unicode white space (support::white_space_length_at); no empty fields.
std::vector<std::string_view> splitFields(std::string_view text);

// Splits at every `separator`; empty parts are kept.
std::vector<std::string_view> splitAt(std::string_view text, char separator);

// An optional sign and decimal digits within the signed 64-bit range; nothing else.
std::optional<std::int64_t> parseInt64(std::string_view text);

// A finite decimal number: optional sign, digits with an optional fraction, optional exponent.
std::optional<double> parseDecimal(std::string_view text);

// Addition that wraps around on overflow (without undefined behaviour); the counters do not check for it.
inline std::int64_t wrappingAdd(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

}  // namespace emberwick::parser
