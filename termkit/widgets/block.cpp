/*
 * Draws a frame with titles and works out the area left inside it. render() paints in layers, each
 * over the last: the area's style, the sides, the corners, then the titles. inner() draws nothing
 * and must reserve the same rows and columns that render() uses. render_block() joins the two for
 * widgets whose block is optional.
 */
#include "termkit/widgets/block.hpp"

#include <algorithm>

namespace termkit::widgets {

Rect Block::inner(Rect area) const {
    bool top_title =
        std::any_of(titles_.begin(), titles_.end(), [](const Title& t) { return t.position == TitlePosition::Top; });
    bool bottom_title =
        std::any_of(titles_.begin(), titles_.end(), [](const Title& t) { return t.position == TitlePosition::Bottom; });
    int left = (has(borders_, Borders::Left) ? 1 : 0) + padding_.left;
    int right = (has(borders_, Borders::Right) ? 1 : 0) + padding_.right;
    // A title needs a row even without a border, but shares the border's row when there is one, so
    // both together still count 1.
    int top = (has(borders_, Borders::Top) || top_title ? 1 : 0) + padding_.top;
    int bottom = (has(borders_, Borders::Bottom) || bottom_title ? 1 : 0) + padding_.bottom;
    // Held inside the area so that a small one gives an empty result: width 3 from x 0, with both
    // side borders and left padding 3, gives x = min(4, 3) = 3 and width max(0, 3 - 1 - 3) = 0.
    int x = std::min(area.x + left, area.right());
    int y = std::min(area.y + top, area.bottom());
    return {x, y, std::max(0, area.right() - right - x), std::max(0, area.bottom() - bottom - y)};
}

void Block::render(Rect area, Buffer& buf) const {
    area = area.intersection(buf.area());
    if (area.empty()) return;
    buf.set_style(area, style_);
    const core::BorderGlyphs g = core::border_glyphs(type_);
    // r and b are the last cells inside the area, since right() and bottom() lie one past it.
    int l = area.left(), r = area.right() - 1, t = area.top(), b = area.bottom() - 1;
    if (has(borders_, Borders::Top))
        for (int x = l; x <= r; ++x) buf.set_symbol(x, t, g.horizontal, border_style_);
    if (has(borders_, Borders::Bottom))
        for (int x = l; x <= r; ++x) buf.set_symbol(x, b, g.horizontal, border_style_);
    if (has(borders_, Borders::Left))
        for (int y = t; y <= b; ++y) buf.set_symbol(l, y, g.vertical, border_style_);
    if (has(borders_, Borders::Right))
        for (int y = t; y <= b; ++y) buf.set_symbol(r, y, g.vertical, border_style_);
    // Corners follow the sides because the straight glyphs have already filled these cells; where
    // only one side is set, its line runs to the end.
    if (has(borders_, Borders::Top) && has(borders_, Borders::Left)) buf.set_symbol(l, t, g.top_left, border_style_);
    if (has(borders_, Borders::Top) && has(borders_, Borders::Right)) buf.set_symbol(r, t, g.top_right, border_style_);
    if (has(borders_, Borders::Bottom) && has(borders_, Borders::Left))
        buf.set_symbol(l, b, g.bottom_left, border_style_);
    if (has(borders_, Borders::Bottom) && has(borders_, Borders::Right))
        buf.set_symbol(r, b, g.bottom_right, border_style_);
    render_titles(area, buf, TitlePosition::Top);
    render_titles(area, buf, TitlePosition::Bottom);
}

Rect render_block(const std::optional<Block>& block, const Style& style, Rect area, Buffer& buf) {
    buf.set_style(area, style);
    if (!block) return area;
    block->render(area, buf);
    return block->inner(area);
}

void Block::render_titles(Rect area, Buffer& buf, TitlePosition position) const {
    int left = area.left() + (has(borders_, Borders::Left) ? 1 : 0);
    // One past the last title column; the corner cells stay free of titles.
    int right = area.right() - (has(borders_, Borders::Right) ? 1 : 0);
    int y = position == TitlePosition::Top ? area.top() : area.bottom() - 1;
    if (right <= left) return;
    auto each = [&](Alignment a, auto&& fn) {
        for (const auto& t : titles_)
            if (t.position == position && t.alignment == a) fn(t.line);
    };
    auto draw = [&](const Line& line, int x, int width) {
        // The position is already worked out, so the copy is set to the left to keep the line's
        // own alignment from shifting it again.
        Line plain = line;
        plain.alignment = Alignment::Left;
        plain.render({x, y, width, 1}, buf);
    };
    // Left titles from the left edge, one blank column apart.
    int x = left;
    each(Alignment::Left, [&](const Line& line) {
        if (x >= right) return;
        // The last title that fits is cut: between columns 1 and 9, widths 5 and 4 start at 1 and
        // 7, and the second keeps 2 columns.
        int w = std::min(line.width(), right - x);
        draw(line, x, w);
        x += w + 1;
    });
    // Right titles from the right edge leftwards.
    std::vector<const Line*> rights;
    each(Alignment::Right, [&](const Line& line) { rights.push_back(&line); });
    x = right;
    for (auto it = rights.rbegin(); it != rights.rend(); ++it) {
        int w = std::min((*it)->width(), x - left);
        if (w <= 0) break;
        draw(**it, x - w, w);
        x -= w + 1;
    }
}

}  // namespace termkit::widgets
