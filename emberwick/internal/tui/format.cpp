/*
 * Turns byte counts, plain counts and durations into the short texts the panels print. The
 * functions are independent of each other and keep no state, so they can be called in any order.
 */
#include "emberwick/internal/tui/format.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace emberwick::tui {

std::string formatBytes(std::int64_t bytes) {
    constexpr double kib = 1024.0;
    constexpr std::int64_t mib = 1024 * 1024;
    constexpr std::int64_t gib = mib * 1024;
    const auto value = static_cast<double>(bytes);
    if (bytes >= gib) return fmt::format("{:.2f} GB", value / (kib * kib * kib));
    if (bytes >= mib) return fmt::format("{:.2f} MB", value / (kib * kib));
    // Negative values also end here and print as plain bytes.
    if (bytes < 1024) return fmt::format("{} B", bytes);
    return fmt::format("{:.2f} KB", value / kib);
}

std::string formatComma(std::int64_t n) {
    const std::string digits = fmt::format("{}", n);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits still to come make whole groups of three: "1234567"
        // gets one with 6 left and one with 3 left.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string bucketSizeLabel(std::chrono::seconds size) {
    using namespace std::chrono;
    if (size >= hours(24)) return "DAY";
    // The cast drops the remainder, so 90 minutes reads "1H".
    if (size >= hours(1)) return fmt::format("{}H", duration_cast<hours>(size).count());
    return fmt::format("{}M", duration_cast<minutes>(size).count());
}

std::string formatDuration(std::chrono::duration<double> d) {
    const double rounded = std::round(d.count());  // halves away from zero
    // -0.4 rounds to -0.0, which is not below zero, so it prints "0s" without a sign.
    std::string out = rounded < 0 ? "-" : "";
    auto total = static_cast<std::int64_t>(std::fabs(rounded));
    const std::int64_t h = total / 3600;
    const std::int64_t m = total / 60 % 60;
    const std::int64_t s = total % 60;
    if (h > 0) out += fmt::format("{}h", h);
    // Zero minutes are kept once there are hours: 3605 seconds give "1h0m5s".
    if (h > 0 || m > 0) out += fmt::format("{}m", m);
    out += fmt::format("{}s", s);
    return out;
}

std::string formatMinutes(std::chrono::duration<double> d) {
    // Negative spans count as zero, and started minutes are dropped: 119 seconds give "1m".
    const auto minutes = static_cast<std::int64_t>(std::max(d.count(), 0.0) / 60);
    if (minutes >= 60) return fmt::format("{}h{}m", minutes / 60, minutes % 60);
    return fmt::format("{}m", minutes);
}

}  // namespace emberwick::tui
