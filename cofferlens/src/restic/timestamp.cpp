/*
 * Turns a timestamp into Unix seconds by reading digits at fixed positions, then an optional
 * fraction, then a required zone that must end the text. Any mismatch on the way returns nothing.
 */
#include "cofferlens/src/restic/timestamp.hpp"

#include <chrono>

namespace cofferlens::restic {
namespace {

// The decimal number in text[at, at + digits), or nothing when a byte is not a digit.
std::optional<int> number(std::string_view text, std::size_t at, std::size_t digits) {
    // A text that is too short fails here, before any byte is read.
    if (at + digits > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + digits; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

std::optional<std::int64_t> unix_seconds(std::string_view text) {
    using namespace std::chrono;
    const auto year = number(text, 0, 4);
    const auto month = number(text, 5, 2);
    const auto day = number(text, 8, 2);
    const auto hour = number(text, 11, 2);
    const auto minute = number(text, 14, 2);
    const auto second = number(text, 17, 2);
    // The digit checks must come first: once second has a value the text holds at least 19 bytes,
    // so the separator indexes are in range.
    if (!year || !month || !day || !hour || !minute || !second || text[4] != '-' || text[7] != '-' ||
        (text[10] != 'T' && text[10] != ' ') || text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    const year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                              std::chrono::day(static_cast<unsigned>(*day))};
    // Second 60 is let through for leap seconds and counts as second 0 of the next minute.
    if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
    std::size_t at = 19;
    if (at < text.size() && text[at] == '.') {
        ++at;
        const std::size_t digits_start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
        if (at == digits_start) return std::nullopt;
    }
    std::int64_t offset = 0;
    if (at + 1 == text.size() && (text[at] == 'Z' || text[at] == 'z')) {
        offset = 0;
    } else if (at + 6 == text.size() && (text[at] == '+' || text[at] == '-') && text[at + 3] == ':') {
        const auto offset_hours = number(text, at + 1, 2);
        const auto offset_minutes = number(text, at + 4, 2);
        if (!offset_hours || !offset_minutes || *offset_hours > 23 || *offset_minutes > 59) return std::nullopt;
        // An eastern offset is positive and is subtracted below: 14:34:56+02:00 loses 7200 seconds
        // and gives 12:34:56 UTC.
        offset = (*offset_hours * 60 + *offset_minutes) * 60;
        if (text[at] == '-') offset = -offset;
    } else {
        return std::nullopt;
    }
    // Days before 1970 are negative: 1969-12-31T23:59:59Z is -86400 + 86399 = -1.
    const std::int64_t days = sys_days(date).time_since_epoch().count();
    return days * 86400 + *hour * 3600 + *minute * 60 + *second - offset;
}

}  // namespace cofferlens::restic
