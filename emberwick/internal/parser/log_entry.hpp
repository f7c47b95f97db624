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

}  // namespace emberwick::parser
