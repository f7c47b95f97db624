// emberwick-stats-memory: heap bytes that Stats keeps per distinct client address, beyond
// the address text itself.

#include <fmt/format.h>

#include <string>

#include "bench/support/heap_counter.hpp"
#include "emberwick/internal/parser/stats.hpp"

namespace {

// Adds `count` requests from distinct addresses and reports the growth per address.
void measure(const char* label, std::size_t count, std::string (*address)(std::size_t)) {
    const auto stats = emberwick::parser::NewStats();
    emberwick::parser::LogEntry entry;
    entry.Request.Host = "example.com";
    entry.Status = 200;
    std::int64_t text_bytes = 0;
    const bench::HeapCount before = bench::live_heap();
    for (std::size_t i = 0; i < count; ++i) {
        entry.Request.RemoteIP = address(i);
        text_bytes += static_cast<std::int64_t>(entry.Request.RemoteIP.size());
        stats->Add(entry);
    }
    entry.Request.RemoteIP.clear();
    entry.Request.RemoteIP.shrink_to_fit();
    const bench::HeapCount after = bench::live_heap();
    const double per_key = static_cast<double>(after.bytes - before.bytes) / static_cast<double>(count);
    const double text = static_cast<double>(text_bytes) / static_cast<double>(count);
    const double blocks = static_cast<double>(after.blocks - before.blocks) / static_cast<double>(count);
    // Usable block sizes; glibc adds an 8-byte header to each block on top.
    fmt::print(
        "{}: {} addresses, {:.1f} heap bytes each in {:.2f} blocks, text {:.1f} bytes, "
        "beyond the text {:.1f} bytes\n",
        label, stats->TopIPs->size(), per_key, blocks, text, per_key - text);
}

}  // namespace

int main() {
    measure("IPv4", 1000000, [](std::size_t n) {
        return fmt::format("{}.{}.{}.{}", 10 + (n >> 24) % 200, (n >> 16) & 255, (n >> 8) & 255, n & 255);
    });
    measure("IPv6", 1000000, [](std::size_t n) {
        return fmt::format("2001:db8:{:x}:{:x}::{:x}", (n >> 32) & 0xffff, (n >> 16) & 0xffff, n & 0xffff);
    });
    return 0;
}
