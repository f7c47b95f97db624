// ParseLine and ParseLine + Add over realistic ~1.1 KB Caddy lines, on one thread.

#include <benchmark/benchmark.h>

#include "bench/parser/sample_log.hpp"
#include "emberwick/internal/parser/parse_line.hpp"
#include "emberwick/internal/parser/stats.hpp"

namespace {

using emberwick::parser::NewStats;
using emberwick::parser::ParseLine;

// Built on first use and then shared, so the benchmarks that walk it parse the same 20,000 lines
// from at most 5,000 addresses.
const std::vector<std::string>& lines() {
    static const auto sample = emberwick::bench::sampleLines(20000, 5000);
    return sample;
}

// Call it after the timing loop, when the iteration count is final. Bytes are reckoned as
// iterations times the mean line length in whole bytes, which spares the loop from adding up
// sizes.
void countBytes(benchmark::State& state) {
    std::size_t bytes = 0;
    for (const auto& line : lines()) bytes += line.size();
    const auto rounds = static_cast<std::int64_t>(state.iterations());
    state.SetItemsProcessed(rounds);
    state.SetBytesProcessed(rounds * static_cast<std::int64_t>(bytes / lines().size()));
}

void BM_ParseLine(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        auto entry = ParseLine(lines()[i]);
        // Keeps the compiler from dropping a parse whose result nobody reads.
        benchmark::DoNotOptimize(entry);
        if (++i == lines().size()) i = 0;
    }
    countBytes(state);
}
BENCHMARK(BM_ParseLine);

void BM_ParseLineAndAdd(benchmark::State& state) {
    // Kept across iterations, so after one pass through the sample Add mostly updates keys it has
    // already met instead of inserting new ones.
    const auto stats = NewStats();
    std::size_t i = 0;
    for (auto _ : state) {
        // A line that yields no entry is not added but still counts as an iteration.
        if (auto entry = ParseLine(lines()[i])) stats->Add(*entry);
        if (++i == lines().size()) i = 0;
    }
    benchmark::DoNotOptimize(stats->TotalBytes);
    countBytes(state);
}
BENCHMARK(BM_ParseLineAndAdd);

// A plain-text line is dropped before any decoding.
void BM_ParseLineRejectsText(benchmark::State& state) {
    const std::string line = "2024/05/01 10:00:00.000 INFO  using adjacent Caddyfile";
    for (auto _ : state) {
        auto entry = ParseLine(line);
        benchmark::DoNotOptimize(entry);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_ParseLineRejectsText);

}  // namespace

BENCHMARK_MAIN();
