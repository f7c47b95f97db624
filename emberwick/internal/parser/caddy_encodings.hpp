#pragma once
// The encodings that Caddy's JSON log encoder can use for "ts" (its time_format) and
// "duration" (its duration_format), read into Unix seconds and seconds.

#include <optional>
#include <string_view>

namespace emberwick::parser {

// A numeric "ts": Unix seconds (unix_seconds_float, the default), milliseconds
// (unix_milli_float) or nanoseconds (unix_nano), told apart by size: from 1973 on, milliseconds
// exceed 1e11 and nanoseconds 1e17, while seconds stay below 1e11 until the year 5138.
double unixSecondsFromNumber(double value);

// A textual "ts": iso8601 ("2026-05-01T10:00:00.123+0200"), rfc3339 ("…T10:00:00Z",
// "…+02:00") or rfc3339_nano (up to nine fraction digits). Nothing for any other text.
std::optional<double> unixSecondsFromText(std::string_view text);

// A Go duration string ("1.5ms", "2m3.25s", "850µs", "0s", "-1h"), as duration_format string
// writes it; nothing for any other text.
std::optional<double> secondsFromGoDuration(std::string_view text);

}  // namespace emberwick::parser
