// emberwick-stats-memory: heap bytes that Stats keeps per distinct client address, beyond
// the address text itself. Counts live heap through the allocator's own block sizes.

#include <fmt/format.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "emberwick/internal/parser/stats.hpp"

namespace {

std::atomic<std::int64_t> live_bytes{0};
std::atomic<std::int64_t> live_blocks{0};

}  // namespace

void* operator new(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    live_bytes += static_cast<std::int64_t>(malloc_usable_size(block));
    ++live_blocks;
    return block;
}
void operator delete(void* block) noexcept {
    if (block == nullptr) return;
    live_bytes -= static_cast<std::int64_t>(malloc_usable_size(block));
    --live_blocks;
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }

namespace {

// Adds `count` requests from distinct addresses and reports the growth per address.
void measure(const char* label, std::size_t count, std::string (*address)(std::size_t)) {
    const auto stats = emberwick::parser::NewStats();
    emberwick::parser::LogEntry entry;
    entry.Request.Host = "example.com";
    entry.Status = 200;
    std::int64_t text_bytes = 0;
    const std::int64_t before = live_bytes;
    const std::int64_t blocks_before = live_blocks;
    for (std::size_t i = 0; i < count; ++i) {
        entry.Request.RemoteIP = address(i);
        text_bytes += static_cast<std::int64_t>(entry.Request.RemoteIP.size());
        stats->Add(entry);
    }
    entry.Request.RemoteIP.clear();
    entry.Request.RemoteIP.shrink_to_fit();
    const double per_key = static_cast<double>(live_bytes - before) / static_cast<double>(count);
    const double text = static_cast<double>(text_bytes) / static_cast<double>(count);
    const double blocks = static_cast<double>(live_blocks - blocks_before) / static_cast<double>(count);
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
