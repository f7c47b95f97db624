/*
 * Maps each border type to its six UTF-8 glyphs as views of string literals, so the result owns
 * nothing and stays valid for the whole run.
 */
#pragma once
// The box-drawing glyphs of each border type, for both toolkit layers.

#include <string_view>

namespace termkit::core {

enum class BorderType { Plain, Rounded, Double, Thick };

struct BorderGlyphs {
    std::string_view horizontal, vertical;
    std::string_view top_left, top_right, bottom_left, bottom_right;
};

constexpr BorderGlyphs border_glyphs(BorderType type) {
    switch (type) {
        case BorderType::Rounded: return {"─", "│", "╭", "╮", "╰", "╯"};
        case BorderType::Double: return {"═", "║", "╔", "╗", "╚", "╝"};
        case BorderType::Thick: return {"━", "┃", "┏", "┓", "┗", "┛"};
        // Plain shares the final return, which also covers a value outside the enum.
        case BorderType::Plain: break;
    }
    return {"─", "│", "┌", "┐", "└", "┘"};
}

}  // namespace termkit::core
