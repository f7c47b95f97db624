#pragma once
// A grid of cells: what one frame shows, or what the terminal currently shows.

#include <climits>
#include <string>
#include <string_view>
#include <vector>

#include "termkit/core/rect.hpp"
#include "termkit/core/style.hpp"

namespace termkit::core {

struct Cell {
    // The grapheme cluster shown here; empty in the right half of a wide glyph.
    std::string symbol = " ";
    Pen pen;
    std::uint8_t width = 1;        // 1 or 2 for a lead cell, 0 for a continuation
    bool uncertain_width = false;  // see Grapheme::uncertain_width

    bool is_continuation() const { return width == 0; }
    bool operator==(const Cell&) const = default;
};

class Buffer {
public:
    Buffer() = default;
    Buffer(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    Rect area() const { return {0, 0, width_, height_}; }
    Size size() const { return {width_, height_}; }

    const Cell& cell(int x, int y) const { return cells_[index(x, y)]; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    // Writes `text` from column x of row y, at most `max_width` columns and never past the right
    // edge. The text is sanitised on the way (substitutes shown in reverse video); clusters of
    // width 0 are dropped; the first cluster that does not fit ends the write, and the columns it
    // leaves are blanked in `style`. Returns the column after the last one written.
    int set_string(int x, int y, std::string_view text, const Style& style, int max_width = INT_MAX);
    // Writes one cluster at (x, y). A control character, an invalid byte or text of several
    // clusters is stored as U+FFFD: nothing written here can reach the terminal as a control.
    void set_symbol(int x, int y, std::string_view cluster, const Style& style);
    // Layers `style` over every cell of `area`.
    void set_style(const Rect& area, const Style& style);
    // Resets the cells of `area` to blank default cells.
    void clear(const Rect& area);
    void reset() { clear(area()); }
    // Moves rows top..bottom (inclusive) down by n (up for negative n), as a terminal scrolls
    // within margins; rows left empty become blank default cells.
    void shift_rows(int top, int bottom, int n);
    // New size; every cell becomes blank.
    void resize(int width, int height);

    // The text of row y (continuations skipped, trailing blanks kept).
    std::string row_text(int y) const;
    bool operator==(const Buffer&) const = default;

private:
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
    }
    Cell& at(int x, int y) { return cells_[index(x, y)]; }
    // Stores a clean cluster of width w (1 or 2) that fits at x, keeping wide glyphs whole.
    void put(int x, int y, std::string_view cluster, int w, bool uncertain, const Style& style);
    void blank(int x, int y);
    int write_clean(int x, int y, std::string_view text, const Style& style, int limit, bool& cut);

    int width_ = 0;
    int height_ = 0;
    std::vector<Cell> cells_;
};

}  // namespace termkit::core
