#pragma once
// Live heap of the measuring tool that links this: operator new and delete are replaced to
// count blocks in the allocator's own sizes (malloc_usable_size), so the figures include its
// rounding but not its per-block header (8 bytes with glibc).

#include <cstdint>

namespace bench {

struct HeapCount {
    std::int64_t bytes = 0;
    std::int64_t blocks = 0;
};

HeapCount live_heap();

// The largest live byte count since the last call (or the start); the next call starts
// from the bytes live at this one.
std::int64_t take_peak_heap_bytes();

}  // namespace bench
