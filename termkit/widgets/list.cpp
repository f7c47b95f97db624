/*
 * Draws a scrolling list in which items may take several rows. The render method settles the
 * selection first, then asks window for the range of items to draw and paints that range from top
 * to bottom. The scroll offset lives in the caller's ListState and is written back on each draw of
 * a non-empty list, so the next frame scrolls from where this one ended. Callers must keep one
 * state per list to get that continuity.
 */
#include "termkit/widgets/list.hpp"

#include <algorithm>

#include "termkit/core/text.hpp"

namespace termkit::widgets {

// Needs a non-empty list, because len - 1 would wrap around at zero, and a selection below len;
// render ensures both before calling.
std::pair<std::size_t, std::size_t> List::window(ListState& state, int height_rows) const {
    std::size_t len = items_.size();
    std::size_t height = static_cast<std::size_t>(height_rows);
    auto h = [&](std::size_t i) { return static_cast<std::size_t>(items_[i].height()); };
    std::size_t offset = std::min(state.offset, len - 1);
    // Pull the offset back when the items below it no longer fill the rows, so a shrunken list
    // leaves no blank tail.
    std::size_t tail = 0;
    for (std::size_t i = offset; i < len; ++i) tail += h(i);
    while (offset > 0 && tail + h(offset - 1) <= height) tail += h(--offset);

    // Only items that fit whole are counted, so the range [first, last) never holds more than
    // height rows.
    std::size_t first = offset, last = offset, used = 0;
    while (last < len && used + h(last) <= height) used += h(last++);

    std::size_t target = offset;
    if (state.selected) {
        std::size_t sel = *state.selected;
        std::size_t pad = scroll_padding_;
        // Shrink the padding until the padded selection fits.
        while (pad > 0) {
            // With one-row items, selection 5, padding 2 and 3 rows, items 3 to 7 need 5 rows, so
            // padding drops to 1 and items 4 to 6 fit.
            std::size_t lo = sel >= pad ? sel - pad : 0, hi = std::min(sel + pad, len - 1), sum = 0;
            for (std::size_t i = lo; i <= hi; ++i) sum += h(i);
            if (sum <= height) break;
            --pad;
        }
        // The target is the one item that must come into view: the padded item below, the padded
        // item above, or the selection itself, which is already inside and moves nothing. With 5
        // rows at offset 0, selection 4 and padding 1, last is 5, so the target is item 5 and the
        // offset becomes 1.
        if (std::min(sel + pad, len - 1) >= last) target = sel + pad;
        else if (sel < first + pad) target = sel >= pad ? sel - pad : 0;
        else target = sel;
        target = std::min(target, len - 1);
    }
    // Scrolling down adds items at the bottom and drops them from the top only while the rows
    // overflow, which keeps the move minimal: target 12 from offset 0 in 5 rows ends at [8, 13).
    while (target >= last) {
        used += h(last++);
        while (used > height && first < last) used -= h(first++);
    }
    while (target < first) {
        used += h(--first);
        while (used > height && last > first) used -= h(--last);
    }
    state.offset = first;
    return {first, last};
}

void List::render(Rect area, Buffer& buf, ListState& state) const {
    Rect inner = render_block(block_, style_, area, buf);
    if (inner.empty()) return;
    if (items_.empty()) {
        // Selecting nothing also resets the offset to zero, so items added later start from the
        // top.
        state.select(std::nullopt);
        return;
    }
    // Must come before window, which uses the selection as an index.
    if (state.selected && *state.selected >= items_.size()) state.selected = items_.size() - 1;
    auto [first, last] = window(state, inner.height);

    // The symbol is measured after sanitising, since control characters change its width.
    int symbol_width = core::display_width(core::sanitize(highlight_symbol_));
    bool symbol_column = state.selected.has_value() && symbol_width > 0;
    std::string blank(static_cast<std::size_t>(symbol_width), ' ');
    int y = inner.y;
    for (std::size_t i = first; i < last; ++i) {
        const ListItem& item = items_[i];
        int rows = item.height();
        Rect row{inner.x, y, inner.width, std::min(rows, inner.bottom() - y)};
        Style item_style = style_.patch(item.style);
        buf.set_style(row, item_style);
        bool selected = state.selected == i;
        Rect content = row;
        if (symbol_column) {
            content.x += std::min(symbol_width, row.width);
            content.width = std::max(0, row.width - symbol_width);
            // Only the first row of a selected item carries the symbol; its other rows, and
            // unselected items, get blanks so the content stays aligned.
            for (int j = 0; j < row.height; ++j)
                buf.set_string(row.x, y + j, selected && j == 0 ? highlight_symbol_ : blank, item_style, row.width);
        }
        item.content.render(content, buf);
        // Applied after the content, so it layers over the item's own colours.
        if (selected) buf.set_style(row, highlight_style_);
        y += rows;
    }
}

}  // namespace termkit::widgets
