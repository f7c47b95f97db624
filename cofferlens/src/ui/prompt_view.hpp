#pragma once
// The part of a one-line prompt that fits its width: it scrolls sideways so the cursor is
// always on screen, and shows with "…" where text lies beyond an edge.

#include <cstddef>
#include <string>
#include <string_view>

namespace cofferlens::ui {

struct PromptView {
    std::string shown;      // sanitised, at most `width` columns
    int cursor_column = 0;  // where the cursor goes, within [0, width - 1]
};

// `text` with the cursor at byte `cursor` (a character boundary) in `width` columns. The view
// starts at the text's start while the cursor fits there; past that the cursor sits in the last
// column, after a "…" and as much of the text before it as fits.
PromptView prompt_view(std::string_view text, std::size_t cursor, int width);

}  // namespace cofferlens::ui
