#pragma once
// How far a history load is, from the "%<tab>done<tab>found" lines the history script prints
// while it reads the log files.

#include <cstdint>
#include <optional>
#include <string_view>

namespace emberwick::parser {

struct HistoryProgress {
    std::int64_t done = 0;   // files read
    std::int64_t found = 0;  // files to read
    bool operator==(const HistoryProgress&) const = default;
};

// One output line of the script; none for any other line and for a malformed progress line
// (missing or extra fields, signs, done over found).
std::optional<HistoryProgress> ParseProgressLine(std::string_view line);

}  // namespace emberwick::parser
