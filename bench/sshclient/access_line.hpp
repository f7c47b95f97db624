#pragma once
// The access-log line both SSH benchmarks write: Caddy's shape, about 520 bytes.

#include <fmt/core.h>

#include <string>

// A Caddy access-log line of about 520 bytes at time ts; the other fields vary with i.
inline std::string caddyLine(double ts, long i) {
    return fmt::format(
        R"({{"level":"info","ts":{:.6f},"logger":"http.log.access.log0","msg":"handled request",)"
        R"("request":{{"remote_ip":"10.{}.{}.{}","remote_port":"{}","client_ip":"10.{}.{}.{}","proto":"HTTP/2.0",)"
        R"("method":"GET","host":"site{}.example.com","uri":"/articles/{}?page={}","headers":{{"User-Agent":)"
        R"(["Mozilla/5.0 (X11; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0"],"Accept":["*/*"]}}}},)"
        R"("bytes_read":0,"user_id":"","duration":0.00{},"size":{},"status":{},"resp_headers":)"
        R"({{"Server":["Caddy"],"Content-Type":["text/html; charset=utf-8"]}}}})"
        "\n",
        ts, i % 7, i % 13, i % 251, 40000 + i % 20000, i % 7, i % 13, i % 251, i % 5, i % 997, i % 9, 1 + i % 9,
        500 + i % 40000, i % 17 == 0 ? 404 : (i % 101 == 0 ? 502 : 200));
}
