// emberwick-sample-log LINES ADDRESSES: writes synthetic Caddy access-log lines to stdout,
// the input for emberwick-ingest.

#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <string_view>

#include "bench/parser/sample_log.hpp"

namespace {

// Accepts a whole positive decimal number. Comparing end with the end of the text rejects "12x",
// and 0 is refused because sampleLine divides by the address count.
bool readCount(std::string_view text, std::size_t& out) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc{} && end == text.data() + text.size() && out > 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t lines = 0, addresses = 0;
    if (argc != 3 || !readCount(argv[1], lines) || !readCount(argv[2], addresses)) {
        fmt::print(stderr, "usage: emberwick-sample-log LINES ADDRESSES > FILE\n");
        return 2;
    }
    // Makes and writes one line at a time, so memory use does not grow with the line count.
    for (std::size_t i = 0; i < lines; ++i) fmt::print("{}\n", emberwick::bench::sampleLine(i, addresses));
    return std::ferror(stdout) ? 1 : 0;
}
