#pragma once
// Decoding Caddy's JSON access-log lines into log entries.

#include <cstddef>
#include <optional>
#include <string_view>

#include "emberwick/internal/parser/log_entry.hpp"

namespace emberwick::parser {

// Decodes one log line with full JSON validation. Gives nothing for anything that is not a
// well-typed request line: plain text, malformed or truncated JSON, text after the object,
// a wrongly typed field, an empty host or a zero status. Each thread reuses its own decoder.
// The usual line is decoded by a quick walk over its tokens; anything unusual in it (a
// surrogate escape, a number of 19 digits, deep nesting) goes through simdjson's full parser.
std::optional<LogEntry> ParseLine(std::string_view line);

// ParseLine with every line through the full parser: the reference the quick walk must agree with.
std::optional<LogEntry> ParseLineFully(std::string_view line);

// Bytes past the end of a line that ParseLinePadded may read.
inline constexpr std::size_t kLinePadding = 64;

// ParseLine for a line followed in memory by at least kLinePadding readable bytes (whatever
// they hold), as in a read buffer: decodes the line where it is instead of copying it first.
std::optional<LogEntry> ParseLinePadded(std::string_view line);

}  // namespace emberwick::parser
