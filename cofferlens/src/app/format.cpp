/*
 * Turns raw restic values into text for the screen. The functions share no state; summary_lines
 * builds its values from size_text, count_text and the parsed start and end times. Input that
 * cannot be parsed is not reported as an error: a time falls back to its own text, and an unusable
 * duration drops its line.
 */
#include "cofferlens/src/app/format.hpp"

#include <array>
#include <ctime>

#include <fmt/format.h>

#include "cofferlens/src/restic/timestamp.hpp"

namespace cofferlens::app {
namespace {

// UTF-8 bytes of the form 10xxxxxx continue a character, so cutting the text in front of one would
// split it.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string format_time(std::string_view time, bool seconds) {
    // An instant is shown in the local time zone (TZ), whatever offset restic wrote.
    if (const auto instant = restic::unix_seconds(time)) {
        const auto t = static_cast<std::time_t>(*instant);
        std::tm local{};
        std::array<char, 32> out{};
        if (localtime_r(&t, &local) != nullptr) {
            const std::size_t n =
                std::strftime(out.data(), out.size(), seconds ? "%Y-%m-%d %H:%M:%S" : "%Y-%m-%d %H:%M", &local);
            // strftime returns 0 when the result does not fit; the written text is used then.
            if (n > 0) return std::string(out.data(), n);
        }
    }
    // 19 is the length of "2024-05-01T12:34:56", so the fixed indexes below stay in range.
    if (time.size() < 19) return std::string(time);
    // Bytes 10 and 11 start the parts we keep and byte 19 ends them; if any of them sits inside
    // a multi-byte character the text is not restic's format, so it is shown as it is.
    if (is_continuation(time[10]) || is_continuation(time[11]) || (time.size() > 19 && is_continuation(time[19]))) {
        return std::string(time);
    }
    std::string out(time.substr(0, 10));
    out += ' ';
    out += time.substr(11, seconds ? 8 : 5);
    return out;
}

std::string size_text(std::uint64_t bytes) {
    if (bytes < 1024) return fmt::format("{} B", bytes);
    static constexpr std::array<const char*, 5> units = {"KiB", "MiB", "GiB", "TiB", "PiB"};
    double x = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    // Stops at the last unit: the largest 64-bit count shows as 16384.0 PiB instead of running
    // past the array.
    while (x >= 1024.0 && unit + 1 < units.size()) {
        x /= 1024.0;
        ++unit;
    }
    return fmt::format("{:.1f} {}", x, units[unit]);
}

std::string count_text(std::uint64_t count, std::string_view noun) {
    std::string digits = std::to_string(count);
    // Works from the right: "1234567" becomes "1234,567", then "1,234,567". The index is signed so
    // that short numbers give a value below 1 and skip the loop.
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits + " " + std::string(noun) + (count == 1 ? "" : "s");
}

std::vector<std::pair<const char*, std::string>> summary_lines(const restic::SnapshotSummary& summary) {
    std::vector<std::pair<const char*, std::string>> lines;
    lines.emplace_back("Files:      ", count_text(summary.total_files_processed, "file") + ": " +
                                           std::to_string(summary.files_new) + " new, " +
                                           std::to_string(summary.files_changed) + " changed");
    lines.emplace_back("Size:       ",
                       size_text(summary.total_bytes_processed) + ", " + size_text(summary.data_added) + " added");
    const auto start = restic::unix_seconds(summary.backup_start);
    const auto end = restic::unix_seconds(summary.backup_end);
    if (start && end && *end >= *start) {
        const std::int64_t seconds = *end - *start;
        // The smallest part is cut off, not rounded: 3725 seconds give "1 h 2 min".
        std::string took = seconds < 60     ? fmt::format("{} s", seconds)
                           : seconds < 3600 ? fmt::format("{} min {} s", seconds / 60, seconds % 60)
                                            : fmt::format("{} h {} min", seconds / 3600, seconds % 3600 / 60);
        lines.emplace_back("Took:       ", std::move(took));
    }
    return lines;
}

}  // namespace cofferlens::app
