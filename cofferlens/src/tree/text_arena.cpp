/*
 * Copies texts one after another into large blocks and returns views of the copies.
 */
#include "cofferlens/src/tree/text_arena.hpp"

#include <algorithm>
#include <cstring>

namespace cofferlens::tree {
namespace {

constexpr std::size_t block_size = 256 * 1024;

}  // namespace

std::string_view TextArena::store(std::string_view text) {
    // Stored first, an empty text would skip the allocation and reach blocks_.back() with no block
    // there.
    if (text.empty()) return {};
    // The rest of the old block is given up; a text above 256 KiB gets a block of its own size.
    if (capacity_ - used_ < text.size()) {
        const std::size_t size = std::max(block_size, text.size());
        blocks_.push_back(std::make_unique<char[]>(size));
        reserved_ += size;
        capacity_ = size;
        used_ = 0;
    }
    char* at = blocks_.back().get() + used_;
    std::memcpy(at, text.data(), text.size());
    used_ += text.size();
    return {at, text.size()};
}

}  // namespace cofferlens::tree
