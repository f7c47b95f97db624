#pragma once
// Display forms of snapshot times and byte sizes.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cofferlens/src/restic/records.hpp"

namespace cofferlens::app {

// restic's "2024-05-01T12:34:56.123+02:00" in local time (TZ): "2024-05-01 11:34:56" where
// TZ is UTC+1 ("2024-05-01 11:34" without seconds). A text without an offset keeps its date and
// time as written; shorter or oddly encoded texts come back unchanged.
std::string format_time(std::string_view time, bool seconds = true);

// 1024-based size: "512 B", "1.5 KiB", "1024.0 KiB" (the unit is chosen before rounding).
std::string size_text(std::uint64_t bytes);

// "1 file", "12,345 files": a count with thousands separators and the noun in the right number.
std::string count_text(std::uint64_t count, std::string_view noun);

// The details pane's lines for a backup summary, as (label, value): the files ("1,234 files:
// 12 new, 3 changed"), the bytes read and added, and how long the backup took.
std::vector<std::pair<const char*, std::string>> summary_lines(const restic::SnapshotSummary& summary);

}  // namespace cofferlens::app
