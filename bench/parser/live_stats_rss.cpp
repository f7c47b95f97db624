// emberwick-live-stats-rss: the live figures after a long run with ever new clients — 10 M
// requests from 5 M distinct addresses (each seen twice), over 50,000 hosts and 200,000
// paths — and the resident memory of the process at the end.

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench/support/proc_status.hpp"
#include "emberwick/internal/parser/stats.hpp"

int main(int argc, char** argv) {
    const long requests = argc > 1 ? std::stol(argv[1]) : 10'000'000;
    const long addresses = argc > 2 ? std::stol(argv[2]) : 5'000'000;
    const auto stats = emberwick::parser::NewStats(emberwick::parser::liveKeyLimit);
    emberwick::parser::LogEntry entry;
    entry.Status = 200;
    entry.Size = 1000;
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < requests; ++i) {
        const long a = i % addresses;
        entry.Request.RemoteIP =
            fmt::format("{}.{}.{}.{}", 10 + (a >> 24) % 200, (a >> 16) & 255, (a >> 8) & 255, a & 255);
        entry.Request.Host = fmt::format("site{}.example.com", i % 50'000);
        entry.Request.URI = fmt::format("/page/{}?session={}", i % 200'000, i);
        stats->Add(entry);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fmt::print("{} requests from {} addresses in {:.1f} s: kept {} addresses, {} hosts, {} paths\n", requests,
               addresses, seconds, stats->TopIPs->size(), stats->TopHosts->size(), stats->TopPaths->size());
    fmt::print("{}\n{}\n", bench::proc_status_line("VmRSS:"), bench::proc_status_line("VmHWM:"));
    return 0;
}
