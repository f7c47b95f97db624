#pragma once
// Synthetic access-log lines in the exact shape Caddy 2.6 writes (request headers, TLS
// details, response headers), about 1.1 KB each, for the measurements.

#include <cstddef>
#include <string>
#include <vector>

namespace emberwick::bench {

// Line number `index` of a log spread over `addresses` distinct client addresses, a handful of
// hosts and a realistic mix of status codes; the same arguments give the same line.
std::string sampleLine(std::size_t index, std::size_t addresses);

// Lines 0 to count - 1.
std::vector<std::string> sampleLines(std::size_t count, std::size_t addresses);

}  // namespace emberwick::bench
