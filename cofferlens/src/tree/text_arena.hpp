#pragma once
// Append-only storage for the texts of a tree's nodes.

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace cofferlens::tree {

// Blocks never move, so views into them stay valid while the arena lives (also when it moves).
class TextArena {
public:
    std::string_view store(std::string_view text);
    std::size_t bytes_reserved() const { return reserved_; }

private:
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t used_ = 0;      // bytes used in the last block
    std::size_t capacity_ = 0;  // size of the last block
    std::size_t reserved_ = 0;
};

}  // namespace cofferlens::tree
