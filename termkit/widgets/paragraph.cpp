/*
 * Turns styled text into lines of graphemes that fit the inner width, then paints the visible ones
 * cell by cell. The layout step returns the lines and, in a parallel vector, the alignment of
 * each. Vertical scrolling is applied afterwards to those laid-out lines, so with wrapping it
 * counts wrapped rows rather than input lines.
 */
#include "termkit/widgets/paragraph.hpp"

#include "termkit/widgets/wrap.hpp"

namespace termkit::widgets {

// Appends one entry to align for each line returned; render relies on the matching indices.
std::vector<std::vector<StyledGrapheme>> Paragraph::layout_lines(int width, std::vector<Alignment>& align) const {
    std::vector<std::vector<StyledGrapheme>> out;
    for (const Line& line : text_.lines) {
        // The most specific setting wins: the line's own, then the text's, then the paragraph's.
        Alignment a = line.alignment.value_or(text_.alignment.value_or(alignment_));
        auto graphemes = styled_graphemes(line, text_.style);
        if (wrap_) {
            for (auto& w : wrap_graphemes(graphemes, width, wrap_->trim)) {
                out.push_back(std::move(w));
                align.push_back(a);
            }
            continue;
        }
        // Without wrapping: skip the scrolled columns, cut at the width.
        std::vector<StyledGrapheme> cut;
        int column = 0, used = 0;
        for (auto& g : graphemes) {
            if (g.width == 0) continue;
            // A wide glyph that straddles the scroll edge is skipped whole: scrolling by 1 past a
            // two-column glyph sets column to 2, and the next glyph starts at the left edge.
            if (column < scroll_columns_) {
                column += g.width;
                continue;
            }
            if (used + g.width > width) break;
            used += g.width;
            cut.push_back(std::move(g));
        }
        out.push_back(std::move(cut));
        align.push_back(a);
    }
    return out;
}

void Paragraph::render(Rect area, Buffer& buf) const {
    // Clipping to the buffer first means the text is wrapped and aligned to the part that can be
    // seen.
    Rect inner = render_block(block_, style_, area.intersection(buf.area()), buf);
    if (inner.empty()) return;
    std::vector<Alignment> align;
    auto lines = layout_lines(inner.width, align);
    int y = inner.y;
    for (std::size_t i = static_cast<std::size_t>(std::max(0, scroll_rows_)); i < lines.size() && y < inner.bottom();
         ++i, ++y) {
        int width = 0;
        for (const auto& g : lines[i]) width += g.width;
        int x = inner.x;
        // Each half is truncated on its own, so 3 columns in 6 start at 3 - 1 = 2, while
        // Line::render would start them at 1.
        if (align[i] == Alignment::Center) x += inner.width / 2 - width / 2;
        if (align[i] == Alignment::Right) x += inner.width - width;
        for (const auto& g : lines[i]) {
            if (g.width == 0) continue;
            // A wide glyph is never drawn half across the right edge.
            if (x + g.width > inner.right()) break;
            buf.set_symbol(x, y, g.symbol, style_.patch(g.style));
            x += g.width;
        }
    }
}

}  // namespace termkit::widgets
