/*
 * Stores styled text in a row-major grid of cells while keeping wide glyphs whole: a lead cell of
 * width 2 is followed by a continuation of width 0 with an empty symbol. set_string and set_symbol
 * check bounds and replace text that is not clean, then store it through put, which repairs a wide
 * glyph it cuts. put, blank and at check nothing, so their callers must pass coordinates inside
 * the grid.
 */
#include "termkit/core/buffer.hpp"

#include <algorithm>
#include <cstdlib>

#include "termkit/core/text.hpp"

namespace termkit::core {
namespace {
constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD
}

Buffer::Buffer(int width, int height) { resize(width, height); }

void Buffer::resize(int width, int height) {
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    cells_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), Cell{});
}

void Buffer::clear(const Rect& area) {
    Rect r = area.intersection(this->area());
    for (int y = r.top(); y < r.bottom(); ++y)
        for (int x = r.left(); x < r.right(); ++x) at(x, y) = Cell{};
    // A wide glyph cut in half by the area's edges would leave an orphan half outside it.
    if (r.empty()) return;
    // Looks one column beyond each side. After clearing columns 3 to 5, a wide lead at column 2
    // has lost its right half and becomes a space, as does a continuation left at column 6.
    for (int y = r.top(); y < r.bottom(); ++y) {
        if (r.left() > 0 && at(r.left() - 1, y).width == 2) blank(r.left() - 1, y);
        if (r.right() < width_ && at(r.right(), y).is_continuation()) blank(r.right(), y);
    }
}

void Buffer::shift_rows(int top, int bottom, int n) {
    top = std::max(0, top);
    bottom = std::min(height_ - 1, bottom);
    if (top > bottom || n == 0) return;
    auto row = [&](int y) { return cells_.begin() + static_cast<std::ptrdiff_t>(index(0, y)); };
    // Once n reaches the number of rows in the range, no row survives and the iterators below
    // would leave the range. Rows 2 to 5 shifted by 4 are simply cleared.
    if (std::abs(n) > bottom - top) {
        clear({0, top, width_, bottom - top + 1});
        return;
    }
    if (n > 0) {
        // Source and target overlap, so the last row moves first. For rows 2 to 5 and n = 1, rows
        // 2 to 4 land on 3 to 5, and the vacated row 2 is then cleared.
        std::move_backward(row(top), row(bottom + 1 - n), row(bottom + 1));
        clear({0, top, width_, n});
    } else {
        std::move(row(top - n), row(bottom + 1), row(top));
        clear({0, bottom + 1 + n, width_, -n});
    }
}

void Buffer::set_style(const Rect& area, const Style& style) {
    Rect r = area.intersection(this->area());
    for (int y = r.top(); y < r.bottom(); ++y)
        for (int x = r.left(); x < r.right(); ++x) at(x, y).pen = at(x, y).pen.apply(style);
}

// Leaves the pen alone, so the remaining half of a broken glyph keeps its colours.
void Buffer::blank(int x, int y) {
    Cell& c = at(x, y);
    c.symbol.assign(1, ' ');
    c.width = 1;
    c.uncertain_width = false;
}

void Buffer::put(int x, int y, std::string_view cluster, int w, bool uncertain, const Style& style) {
    // Overwriting half of a wide glyph destroys the whole glyph, as on a real terminal.
    if (at(x, y).is_continuation() && x > 0) blank(x - 1, y);
    // Must run before the new widths are stored. One column written over a wide lead at x blanks x
    // + 1; a two-column write there covers both halves and needs no repair.
    for (int i = 0; i < w; ++i) {
        int cx = x + i;
        if (at(cx, y).width == 2 && cx + 1 < width_ && cx + 1 >= x + w) blank(cx + 1, y);
    }
    Cell& lead = at(x, y);
    lead.symbol.assign(cluster);
    lead.width = static_cast<std::uint8_t>(w);
    lead.uncertain_width = uncertain;
    lead.pen = lead.pen.apply(style);
    for (int i = 1; i < w; ++i) {
        Cell& cont = at(x + i, y);
        cont.symbol.clear();
        cont.width = 0;
        cont.uncertain_width = false;
        cont.pen = cont.pen.apply(style);
    }
}

void Buffer::set_symbol(int x, int y, std::string_view cluster, const Style& style) {
    if (!contains(x, y)) return;
    Grapheme g;
    GraphemeCursor cursor(cluster);
    bool single = cursor.next(g) && g.text.size() == cluster.size();
    if (!single || !is_clean(cluster)) {
        put(x, y, replacement, 1, false, style);
        return;
    }
    if (g.width == 0) return;
    // A wide glyph at the last column has no room for its right half, so a space takes its place.
    if (x + g.width > width_) {
        put(x, y, " ", 1, false, style);
        return;
    }
    put(x, y, g.text, g.width, g.uncertain_width, style);
}

// `limit` is the first column that may not be written. `cut` tells set_string that a cluster did
// not fit, so that it does not go on with the next run.
int Buffer::write_clean(int x, int y, std::string_view text, const Style& style, int limit, bool& cut) {
    GraphemeCursor cursor(text);
    Grapheme g;
    while (cursor.next(g)) {
        if (g.width == 0) continue;
        if (x + g.width > limit) {
            for (; x < limit; ++x) put(x, y, " ", 1, false, style);
            cut = true;
            return x;
        }
        // An invalid byte is a cluster of its own; it is shown as the replacement character.
        if (g.text.size() == 1 && static_cast<unsigned char>(g.text[0]) >= 0x80)
            put(x, y, replacement, 1, false, style);
        else put(x, y, g.text, g.width, g.uncertain_width, style);
        x += g.width;
    }
    return x;
}

int Buffer::set_string(int x, int y, std::string_view text, const Style& style, int max_width) {
    if (y < 0 || y >= height_ || x < 0 || x >= width_ || max_width <= 0) return x;
    // Taking the minimum before adding x keeps the default INT_MAX from overflowing: x = 5 in a
    // row of 20 gives 5 + 15 = 20.
    int limit = x + std::min(max_width, width_ - x);
    bool cut = false;
    if (is_clean(text)) return write_clean(x, y, text, style, limit, cut);
    Style marked = style.with(Attr::Reverse);
    for (const SanitizedRun& run : sanitize_runs(text)) {
        x = write_clean(x, y, run.text, run.substitute ? marked : style, limit, cut);
        if (cut) break;
    }
    return x;
}

std::string Buffer::row_text(int y) const {
    std::string out;
    for (int x = 0; x < width_; ++x) out += cell(x, y).symbol;
    return out;
}

}  // namespace termkit::core
