// emberwick-ingest FILE: feeds every line of an access log through ParseLine and Add, as the
// dashboard does, and prints the resulting figures (stdout) and the speed (stderr).

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "emberwick/internal/parser/log_entry.hpp"
#include "emberwick/internal/parser/stats.hpp"

namespace {

struct Classes {
    std::int64_t c2xx = 0, c3xx = 0, c4xx = 0, c5xx = 0;
};

Classes classesOf(const emberwick::parser::Stats& stats) {
    Classes classes;
    for (const auto& [code, count] : stats.StatusCodes) {
        if (code >= 500) classes.c5xx += count;
        else if (code >= 400) classes.c4xx += count;
        else if (code >= 300) classes.c3xx += count;
        else if (code >= 200) classes.c2xx += count;
    }
    return classes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fmt::print(stderr, "usage: emberwick-ingest FILE\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        fmt::print(stderr, "emberwick-ingest: cannot read {}: {}\n", argv[1], std::strerror(errno));
        return 1;
    }
    // The whole file is read first, so the timing covers decoding and counting only.
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

    const auto stats = emberwick::parser::NewStats();
    std::int64_t lines = 0;
    const auto started = std::chrono::steady_clock::now();
    for (std::size_t begin = 0; begin < text.size();) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        ++lines;
        if (auto entry = emberwick::parser::ParseLine(std::string_view(text).substr(begin, end - begin)))
            stats->Add(*entry);
        begin = end + 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    const Classes classes = classesOf(*stats);
    fmt::print("lines {}\nrequests {}\nbytes {}\navg_ms {:.3f}\n2xx {}\n3xx {}\n4xx {}\n5xx {}\nhosts {}\nips {}\n",
               lines, stats->TotalRequests, stats->TotalBytes, stats->AvgDurationMs, classes.c2xx, classes.c3xx,
               classes.c4xx, classes.c5xx, stats->TopHosts->size(), stats->TopIPs->size());
    const double rate = seconds > 0 ? static_cast<double>(lines) / seconds : 0;
    const double mbps = seconds > 0 ? static_cast<double>(text.size()) / (1024.0 * 1024.0) / seconds : 0;
    fmt::print(stderr, "lines/s {:.0f}\nMB/s {:.1f}\n", rate, mbps);
    return 0;
}
