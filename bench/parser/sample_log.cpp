/*
 * Builds each log line from its number alone: the number is hashed into a 64-bit seed, and
 * different bits of the seed pick the host, status, size, path, agent, port, duration and client
 * address from small tables or ranges. No generator state is carried from line to line, so a line
 * can be made on its own, in any order, and comes out the same. The time stamp is the exception,
 * as it grows with the line number itself.
 */
#include "bench/parser/sample_log.hpp"

#include <fmt/format.h>

#include <array>
#include <cstdint>

namespace emberwick::bench {
namespace {

constexpr std::array hosts = {"example.com", "www.example.com", "api.example.com", "static.example.net",
                              "blog.example.org"};
// Some entries carry query strings or characters such as @ and +, so the lines hold more than
// plain paths.
constexpr std::array paths = {"/",
                              "/index.html",
                              "/assets/app.3f9a1c.js",
                              "/assets/style.css?v=20240501",
                              "/api/v1/items?page=2&limit=50&sort=-created_at",
                              "/images/hero@2x.webp",
                              "/login",
                              "/wp-login.php",
                              "/search?q=caddy+json+logs&lang=en",
                              "/favicon.ico"};
constexpr std::array agents = {
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.0.0 Safari/537.36",
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_4_1) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.4.1 "
    "Safari/605.1.15",
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:125.0) Gecko/20100101 Firefox/125.0", "curl/8.5.0"};
// Roughly what a busy site sees: mostly 200, some redirects, not-modified, errors.
constexpr std::array statuses = {200, 200, 200, 200, 200, 200, 304, 301, 404, 200, 500, 200, 403, 200};

// Spreads n over the four parts of an address, lowest byte last: 4999 = 19 * 256 + 135 gives
// 10.0.19.135. The first part stays between 10 and 209.
std::string address(std::size_t n) {
    return fmt::format("{}.{}.{}.{}", 10 + (n >> 24) % 200, (n >> 16) & 255, (n >> 8) & 255, n & 255);
}

// splitmix64: well-spread bits from a line number.
std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

}  // namespace

// addresses must not be 0, because the seed is taken modulo it. It affects the client address and
// nothing else in the line.
std::string sampleLine(std::size_t i, std::size_t addresses) {
    const std::uint64_t seed = mix(i);
    const char* host = hosts[seed % hosts.size()];
    const int status = statuses[(seed >> 8) % statuses.size()];
    // Redirects and not-modified answers get size 0, the others 0 to 249,999 bytes.
    const std::int64_t size = status == 304 || status == 301 ? 0 : static_cast<std::int64_t>((seed >> 16) % 250000);
    // Doubled braces come out as single JSON braces. Lines are 13.7 ms apart, so the time stamps
    // rise with i, and the size is written twice, as size and as Content-Length, so that both
    // agree.
    return fmt::format(
        R"({{"level":"{}","ts":{:.7f},"logger":"http.log.access.log0","msg":"handled request",)"
        R"("request":{{"remote_ip":"{}","remote_port":"{}","proto":"HTTP/2.0","method":"GET","host":"{}",)"
        R"("uri":"{}","headers":{{"User-Agent":["{}"],"Accept":["text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,*/*;q=0.8"],)"
        R"("Accept-Language":["en-US,en;q=0.9,de;q=0.8"],"Accept-Encoding":["gzip, deflate, br"],)"
        R"("Referer":["https://{}/"],"Cookie":["session=8f14e45fceea167a5a36dedd4bea2543; theme=dark"],)"
        R"("Sec-Fetch-Dest":["document"],"Sec-Fetch-Mode":["navigate"],"Sec-Fetch-Site":["same-origin"],)"
        R"("Upgrade-Insecure-Requests":["1"]}},"tls":{{"resumed":false,"version":772,"cipher_suite":4865,)"
        R"("proto":"h2","server_name":"{}"}}}},"user_id":"","duration":{:.9f},"size":{},"status":{},)"
        R"("resp_headers":{{"Server":["Caddy"],"Alt-Svc":["h3=\":443\"; ma=2592000"],)"
        R"("Content-Type":["text/html; charset=utf-8"],"Etag":["\"rz8l6c5g1\""],)"
        R"("Last-Modified":["Wed, 01 May 2024 10:00:00 GMT"],"Accept-Ranges":["bytes"],)"
        R"("Content-Length":["{}"]}}}})",
        status >= 400 ? "error" : "info", 1714557600.0 + static_cast<double>(i) * 0.0137, address(seed % addresses),
        40000 + seed % 25000, host, paths[(seed >> 24) % paths.size()], agents[(seed >> 32) % agents.size()], host,
        host, static_cast<double>((seed >> 40) % 50000) / 1e6, size, status, size);
}

std::vector<std::string> sampleLines(std::size_t count, std::size_t addresses) {
    std::vector<std::string> lines;
    lines.reserve(count);
    for (std::size_t i = 0; i < count; ++i) lines.push_back(sampleLine(i, addresses));
    return lines;
}

}  // namespace emberwick::bench
