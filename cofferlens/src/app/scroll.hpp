#pragma once
// The movement keys every list and overlay shares, and the scroll offset that follows a
// selection: the view moves only when the selection would leave it.

#include <cstddef>
#include <optional>

#include "termkit/core/event.hpp"

namespace cofferlens::app {

// The first row shown and how many rows fit (as last drawn; at least 1).
struct Scroll {
    std::size_t offset = 0;
    std::size_t page = 1;
};

// Moves `scroll.offset` as little as needed to show `selected` of `count` rows, and never past
// the point where the last page is full.
void keep_in_view(Scroll& scroll, std::size_t selected, std::size_t count);

// Where a movement key takes a selection at `current` of `count` rows: Up/Down and k/j by one,
// PgUp/PgDn by `page`, Home/End and g/G to the ends. Nothing for other keys or an empty list.
std::optional<std::size_t> moved_index(const termkit::core::KeyEvent& key, std::size_t current, std::size_t count,
                                       std::size_t page);

// `current` moved by `step` rows, clamped to [0, count - 1]; count must not be 0.
std::size_t stepped(std::size_t current, long long step, std::size_t count);

}  // namespace cofferlens::app
