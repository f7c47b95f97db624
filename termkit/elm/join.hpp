#pragma once
// Joining rendered blocks side by side or one above the other.

#include <initializer_list>
#include <span>

#include "termkit/elm/styled_text.hpp"

namespace termkit::elm {

// Side by side, aligned at the top; every line of a block is padded to that block's width and
// a shorter block is extended with blank lines.
StyledText joinHorizontal(std::span<const StyledText> blocks);
// One above the other, aligned on the left; lines are padded on the right to the widest block.
StyledText joinVertical(std::span<const StyledText> blocks);

inline StyledText joinHorizontal(std::initializer_list<StyledText> blocks) {
    return joinHorizontal(std::span<const StyledText>(blocks.begin(), blocks.size()));
}
inline StyledText joinVertical(std::initializer_list<StyledText> blocks) {
    return joinVertical(std::span<const StyledText>(blocks.begin(), blocks.size()));
}

}  // namespace termkit::elm
