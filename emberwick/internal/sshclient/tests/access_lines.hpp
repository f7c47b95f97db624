#pragma once
// Access-log lines in the shape Caddy writes them, for the history script's tests.

#include <cstdint>
#include <sstream>
#include <string>

namespace emberwick::sshclient::tests {

constexpr std::int64_t kHour = 1715000400;  // a bucket start (a multiple of 3600)

struct Request {
    double ts = kHour + 10;
    int status = 200;
    std::int64_t size = 100;
    std::string host = "live.test";
    std::string ip = "10.0.0.1";
    std::string uri = "/";
    std::string method = "GET";
    double duration = 0.25;
    // When set, written in place of ts or duration as they are (another of Caddy's encodings).
    std::string tsText = "";
    std::string durationText = "";
};

// A line as Caddy writes it, with the request object, headers and extra keys.
inline std::string caddyLine(const Request& r) {
    std::ostringstream out;
    out.precision(17);
    out << R"({"level":"info","ts":)";
    if (r.tsText.empty()) {
        out << r.ts;
    } else {
        out << r.tsText;
    }
    out << R"(,"logger":"http.log.access.log0","msg":"handled request",)"
        << R"("request":{"remote_ip":")" << r.ip << R"(","remote_port":"41234","proto":"HTTP/1.1","method":")"
        << r.method << R"(","host":")" << r.host << R"(","uri":")" << r.uri
        << R"(","headers":{"User-Agent":["curl/7.88.1"],"Accept":["*/*"]}},"bytes_read":0,"user_id":"","duration":)";
    if (r.durationText.empty()) {
        out << r.duration;
    } else {
        out << r.durationText;
    }
    out << R"(,"size":)" << r.size << R"(,"status":)" << r.status
        << R"(,"resp_headers":{"Server":["Caddy"],"Content-Type":["text/plain"]}})"
        << "\n";
    return out.str();
}

inline std::string lines(int count, const Request& r) {
    std::string out;
    for (int i = 0; i < count; ++i) out += caddyLine(r);
    return out;
}

}  // namespace emberwick::sshclient::tests
