#pragma once
// One decoded Caddy access-log request line, and the decoder that keeps request lines only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace emberwick::parser {

// The "request" object of an access-log line.
struct Request {
    std::string Method;    // "method"
    std::string URI;       // "uri": path and query, as logged
    std::string Host;      // "host"
    std::string Proto;     // "proto"
    std::string RemoteIP;  // the client: "client_ip" when logged and not empty, else "remote_ip"
};

// A key missing from the line leaves its field empty or 0.
struct LogEntry {
    double Timestamp = 0;  // "ts" in any of Caddy's time formats, as Unix seconds with a fraction
    std::string Level;     // "level"
    std::string Logger;    // "logger"
    // Qualified: the field takes the name of its type.
    parser::Request Request;  // "request"
    double Duration = 0;      // "duration" in any of Caddy's duration formats, as seconds
    std::int64_t Size = 0;    // "size": response bytes
    std::int64_t Status = 0;  // "status": HTTP status code
};

// Decodes one log line with full JSON validation. Gives nothing for anything that is not a
// well-typed request line: plain text, malformed or truncated JSON, text after the object,
// a wrongly typed field, an empty host or a zero status. Each thread reuses its own decoder.
std::optional<LogEntry> ParseLine(std::string_view line);

// Bytes past the end of a line that ParseLinePadded may read.
inline constexpr std::size_t kLinePadding = 64;

// ParseLine for a line followed in memory by at least kLinePadding readable bytes (whatever
// they hold), as in a read buffer: decodes the line where it is instead of copying it first.
std::optional<LogEntry> ParseLinePadded(std::string_view line);

}  // namespace emberwick::parser
