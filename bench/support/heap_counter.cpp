/*
 * Routes the replaced operators through one counting pair around malloc and free. Allocation adds
 * the block's usable size to shared atomic totals and raises the peak when the new total passes
 * it. Freeing subtracts the same measure, so a block's two entries cancel out.
 */
#include "bench/support/heap_counter.hpp"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::int64_t> live_bytes{0};
std::atomic<std::int64_t> live_blocks{0};
std::atomic<std::int64_t> peak_bytes{0};

void* counted_alloc(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    const auto now = live_bytes += static_cast<std::int64_t>(malloc_usable_size(block));
    ++live_blocks;
    // A failed exchange reloads peak, so the loop ends once another thread has stored a higher
    // one.
    for (auto peak = peak_bytes.load(); now > peak && !peak_bytes.compare_exchange_weak(peak, now);) {}
    return block;
}

void counted_free(void* block) noexcept {
    if (block == nullptr) return;
    // The size must be read while the block is still allocated.
    live_bytes -= static_cast<std::int64_t>(malloc_usable_size(block));
    --live_blocks;
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return counted_alloc(size); }
void* operator new[](std::size_t size) { return counted_alloc(size); }
void operator delete(void* block) noexcept { counted_free(block); }
void operator delete[](void* block) noexcept { counted_free(block); }
void operator delete(void* block, std::size_t) noexcept { counted_free(block); }
void operator delete[](void* block, std::size_t) noexcept { counted_free(block); }

namespace bench {

HeapCount live_heap() { return {.bytes = live_bytes.load(), .blocks = live_blocks.load()}; }

std::int64_t take_peak_heap_bytes() { return peak_bytes.exchange(live_bytes.load()); }

}  // namespace bench
