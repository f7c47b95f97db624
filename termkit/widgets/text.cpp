/*
 * Measures, splits and draws styled text, and breaks lines into graphemes for widgets that place
 * them one by one. Styles are layered from the outside in, with text below line and line below
 * span. Widths are taken from sanitised text, so they match what is drawn.
 */
#include "termkit/widgets/text.hpp"

#include <algorithm>

#include "termkit/core/text.hpp"

namespace termkit::widgets {

int Span::width() const { return core::display_width(core::sanitize(text)); }

int Line::width() const {
    int w = 0;
    for (const auto& s : spans) w += s.width();
    return w;
}

// Alignment applies only when there is room to spare; a line that fills or exceeds the area starts
// at the left and is cut on the right.
void Line::render(Rect area, Buffer& buf) const {
    if (area.empty()) return;
    int x = area.x;
    int w = width();
    if (w < area.width) {
        Alignment a = alignment.value_or(Alignment::Left);
        if (a == Alignment::Center) x += (area.width - w) / 2;
        if (a == Alignment::Right) x += area.width - w;
    }
    // Styles the whole row first, so the blanks beside the text get the line's style as well.
    buf.set_style({area.x, area.y, area.width, 1}, style);
    for (const auto& span : spans) {
        int left = area.right() - x;
        if (left <= 0) break;
        x = buf.set_string(x, area.y, span.text, style.patch(span.style), left);
    }
}

// Yields at least one line: empty input gives one empty line, and "a\n" gives "a" and an empty
// line. The style goes to the spans, not to the Text itself.
Text::Text(std::string_view raw, Style s) {
    std::size_t start = 0;
    while (true) {
        std::size_t end = raw.find('\n', start);
        std::string_view piece =
            raw.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
        lines.emplace_back(std::string(piece), s);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
}

int Text::width() const {
    int w = 0;
    for (const auto& l : lines) w = std::max(w, l.width());
    return w;
}

void Text::render(Rect area, Buffer& buf) const {
    buf.set_style(area, style);
    for (int i = 0; i < height() && i < area.height; ++i) {
        // Works on a copy, so the inherited alignment does not change the stored line.
        Line line = lines[static_cast<std::size_t>(i)];
        if (!line.alignment) line.alignment = alignment;
        line.render({area.x, area.y + i, area.width, 1}, buf);
    }
}

std::vector<StyledGrapheme> styled_graphemes(const Line& line, Style base) {
    std::vector<StyledGrapheme> out;
    Style line_style = base.patch(line.style);
    for (const auto& span : line.spans) {
        Style style = line_style.patch(span.style);
        for (const auto& run : core::sanitize_runs(span.text)) {
            Style run_style = run.substitute ? style.with(Attr::Reverse) : style;
            core::GraphemeCursor cursor(run.text);
            core::Grapheme g;
            while (cursor.next(g)) out.push_back({std::string(g.text), run_style, g.width});
        }
    }
    return out;
}

}  // namespace termkit::widgets
