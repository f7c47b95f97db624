/*
 * Turns the text and number forms of log times and durations into seconds held as doubles. The
 * text parsers walk a position through the string with small helpers that advance it only past
 * what they accept, and every failure ends in an empty optional, never in a partial value. Both
 * parsers must consume the whole text, so trailing characters make it invalid.
 */
#include "emberwick/internal/parser/caddy_encodings.hpp"

#include <chrono>
#include <cmath>
#include <cstdint>

namespace emberwick::parser {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `count` digits at text[pos] and advances pos past them.
std::optional<int> digits(std::string_view text, std::size_t& pos, std::size_t count) {
    // On failure `pos` stays where it was, since it is advanced only after every digit has been
    // read.
    if (pos + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (!isDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    pos += count;
    return value;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

// The zone at text[pos], to the end: "Z", "+hh:mm" or "+hhmm" (or with "-"), in seconds east.
std::optional<int> zoneOffset(std::string_view text, std::size_t pos) {
    if (pos + 1 == text.size() && text[pos] == 'Z') return 0;
    if (pos >= text.size() || (text[pos] != '+' && text[pos] != '-')) return std::nullopt;
    const int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    // Both results are checked together below; reading on after a failure is harmless because the
    // helper checks its own bounds.
    const auto hours = digits(text, pos, 2);
    if (pos < text.size() && text[pos] == ':') ++pos;
    const auto minutes = digits(text, pos, 2);
    if (!hours || !minutes || *hours > 23 || *minutes > 59 || pos != text.size()) return std::nullopt;
    // "+0530" gives 5 * 3600 + 30 * 60 = 19800, and a minus sign negates hours and minutes alike.
    return sign * (*hours * 3600 + *minutes * 60);
}

// The seconds of one Go duration unit at text[pos], advancing pos past it.
std::optional<double> unitSeconds(std::string_view text, std::size_t& pos) {
    struct Unit {
        std::string_view name;
        double seconds;
    };
    // Longer names first, so that "ms" is not read as "m".
    static constexpr Unit units[] = {{"ns", 1e-9}, {"us", 1e-6}, {"\xC2\xB5s", 1e-6}, {"\xCE\xBCs", 1e-6},
                                     {"ms", 1e-3}, {"s", 1},     {"m", 60},           {"h", 3600}};
    for (const Unit& unit : units) {
        // Any text that begins with the unit matches; what follows is left to the caller, as in
        // "2m3s".
        if (text.substr(pos).starts_with(unit.name)) {
            pos += unit.name.size();
            return unit.seconds;
        }
    }
    return std::nullopt;
}

}  // namespace

double unixSecondsFromNumber(double value) {
    // The magnitude picks the unit, so times before 1970 are scaled like later ones: 1777629600000
    // is taken as milliseconds and gives 1777629600.
    const double size = std::fabs(value);
    if (size >= 1e17) return value / 1e9;
    if (size >= 1e11) return value / 1e3;
    return value;
}

std::optional<double> unixSecondsFromText(std::string_view text) {
    std::size_t pos = 0;
    const auto year = digits(text, pos, 4);
    // The separator is tried only once the digits were read, so each step starts right after the
    // previous field.
    if (!year || !expect(text, pos, '-')) return std::nullopt;
    const auto month = digits(text, pos, 2);
    if (!month || !expect(text, pos, '-')) return std::nullopt;
    const auto day = digits(text, pos, 2);
    if (!day || !expect(text, pos, 'T')) return std::nullopt;
    const auto hour = digits(text, pos, 2);
    if (!hour || !expect(text, pos, ':')) return std::nullopt;
    const auto minute = digits(text, pos, 2);
    if (!minute || !expect(text, pos, ':')) return std::nullopt;
    const auto second = digits(text, pos, 2);
    if (!second) return std::nullopt;
    double fraction = 0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        double scale = 0.1;
        const std::size_t start = pos;
        // Each digit weighs a tenth of the one before: ".123" adds 0.1, 0.02 and 0.003. Any number
        // of digits is accepted.
        for (; pos < text.size() && isDigit(text[pos]); ++pos, scale /= 10) fraction += (text[pos] - '0') * scale;
        // A dot must be followed by at least one digit.
        if (pos == start) return std::nullopt;
    }
    const auto offset = zoneOffset(text, pos);
    if (!offset) return std::nullopt;

    using namespace std::chrono;
    const year_month_day date{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                              std::chrono::day{static_cast<unsigned>(*day)}};
    // The digit counts alone would let through a month 13 or a 30 February, which ok() refuses.
    // Second 60 is allowed for leap seconds and lands on the first second of the next minute.
    if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
    const std::int64_t days = sys_days{date}.time_since_epoch().count();
    // The offset is seconds east of UTC, so it is subtracted: 10:00:00+0200 becomes 08:00:00 UTC.
    const std::int64_t seconds = days * 86400 + *hour * 3600 + *minute * 60 + *second - *offset;
    return static_cast<double>(seconds) + fraction;
}

std::optional<double> secondsFromGoDuration(std::string_view text) {
    std::size_t pos = 0;
    double sign = 1;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
        if (text[pos] == '-') sign = -1;
        ++pos;
    }
    // Zero is the one value accepted without a unit, with or without a sign.
    if (text.substr(pos) == "0") return 0.0;
    // Empty text and a lone sign end here; the loop below would otherwise not run and yield zero.
    if (pos == text.size()) return std::nullopt;
    double total = 0;
    // Each round reads one number with its unit and adds it up: "2m3.25s" gives 120 + 3.25 =
    // 123.25. Units may come in any order and may repeat.
    while (pos < text.size()) {
        double whole = 0;
        double fraction = 0;
        const std::size_t start = pos;
        for (; pos < text.size() && isDigit(text[pos]); ++pos) whole = whole * 10 + (text[pos] - '0');
        // Digits on either side of the dot are enough, so ".5s" and "5.s" both pass while ".s"
        // does not.
        bool anyDigit = pos > start;
        if (pos < text.size() && text[pos] == '.') {
            ++pos;
            double scale = 0.1;
            for (; pos < text.size() && isDigit(text[pos]); ++pos, scale /= 10) {
                fraction += (text[pos] - '0') * scale;
                anyDigit = true;
            }
        }
        if (!anyDigit) return std::nullopt;
        const auto unit = unitSeconds(text, pos);
        if (!unit) return std::nullopt;
        total += (whole + fraction) * *unit;
    }
    // Hundreds of digits overflow to infinity, which no average could take.
    if (!std::isfinite(total)) return std::nullopt;
    return sign * total;
}

}  // namespace emberwick::parser
