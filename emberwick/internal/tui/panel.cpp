/*
 * Lays out styled text in blocks of fixed size, counting in display columns rather than bytes.
 * cutLine shortens one line, fitBlock applies it to a whole block and pads the rest, and panel
 * puts a border around a body that went through fitBlock. Because the title, note and status are
 * cut by cutLine too, the border rows come out as wide as the body rows.
 */
#include "emberwick/internal/tui/panel.hpp"

#include <algorithm>
#include <string>

#include "emberwick/internal/tui/styles.hpp"
#include "emberwick/internal/tui/view_text.hpp"
#include "termkit/core/text.hpp"
#include "termkit/core/truncate.hpp"

namespace emberwick::tui {

using termkit::elm::Line;
using termkit::elm::Span;
using termkit::elm::StyledText;

namespace {

std::string repeated(std::string_view glyph, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += glyph;
    return out;
}

// The width is measured because the border glyphs take several bytes but are counted in columns.
Span borderSpan(std::string text) {
    const int w = termkit::core::display_width(text);
    return {std::move(text), {.bold = false, .fg = colorBorder, .bg = std::nullopt, .reverse = false}, w};
}

}  // namespace

// Styles survive the cut because whole spans are copied until one has to be shortened. With 5
// columns, the spans "abc" and "defg" become "abc" and "d…". Zero or negative room gives an empty
// line, which callers rely on when they subtract borders.
Line cutLine(const Line& line, int columns) {
    if (columns <= 0) return {};
    if (termkit::elm::lineWidth(line) <= columns) return line;
    Line out;
    int used = 0;
    for (const Span& span : line) {
        // One column is held back for the "…". As the line is wider than the room, some span must
        // fail this test, so the loop ends in the cut below.
        if (used + span.width <= columns - 1) {
            out.push_back(span);
            used += span.width;
            continue;
        }
        // The span is cut here even when it would just fit, because more follows it: the
        // appended space makes truncate() cut and mark it.
        std::string text = termkit::core::truncate(span.text + " ", columns - used);
        const int width = termkit::core::display_width(text);
        Span head{std::move(text), span.style, width};
        used += head.width;
        out.push_back(std::move(head));
        break;
    }
    // A wide character that did not fit leaves a column free: keep the line exactly as wide.
    if (used < columns) out.push_back({std::string(static_cast<std::size_t>(columns - used), ' '), {}, columns - used});
    return out;
}

// Padding carries no style, so a cut or coloured line does not extend its look into the blanks. A
// height of zero or less gives no lines.
StyledText fitBlock(const StyledText& block, int width, int height) {
    std::vector<Line> lines;
    const auto& source = block.lines();
    for (int i = 0; i < height; ++i) {
        Line line = i < static_cast<int>(source.size()) ? cutLine(source[static_cast<std::size_t>(i)], width) : Line{};
        const int fill = width - termkit::elm::lineWidth(line);
        if (fill > 0) line.push_back({std::string(static_cast<std::size_t>(fill), ' '), {}, fill});
        lines.push_back(std::move(line));
    }
    return StyledText::fromLines(std::move(lines));
}

// The remainder is handed out one column at a time from the left: 11 columns for 3 panels give 4,
// 4 and 3, which add up to 11 again. With n at 0 the loop does not run, so nothing is divided by
// zero.
std::vector<int> shares(int total, int n) {
    std::vector<int> widths;
    for (int i = 0; i < n; ++i) widths.push_back(total / n + (i < total % n ? 1 : 0));
    return widths;
}

StyledText panel(std::string_view title, const std::vector<StyledText>& lines, PanelSize size, std::string_view note,
                 std::string_view status) {
    const Styles& s = styles();
    // Two border columns and two padding columns surround the text.
    int inner = size.width - 4;
    if (size.width <= 0) {
        // Leaves room for the spaces around title and note and at least one "═" between them: a
        // title of 4 and a note of 10 give an inner width of 17, so 19 columns between the corners
        // hold 6, 1 and 12. The status is not measured and is cut if longer.
        inner = termkit::core::display_width(title) + (note.empty() ? 0 : termkit::core::display_width(note) + 1) + 2;
        for (const auto& line : lines) inner = std::max(inner, line.width());
    }
    // At least one text column remains, so the narrowest panel has 5 columns.
    inner = std::max(inner, 1);
    const int rows = size.height > 0 ? std::max(size.height - 2, 0) : static_cast<int>(lines.size());

    // Top border: "╔ TITLE ═══ note ╗", title and note cut to what the border can hold.
    Line top = {borderSpan("╔")};
    // The border has no padding columns, so the two beside the text are available to it.
    const int titleRoom = inner + 2;
    Line heading =
        cutLine(StyledText::singleLine(title, s.labelStyle.textStyle()).lines().front(), std::max(titleRoom - 2, 0));
    // The title is placed first and the note gets what is left after the four spaces around both,
    // so in a narrow panel the note shrinks or vanishes before the title does.
    const Line noteLine = note.empty() ? Line{}
                                       : cutLine(StyledText::singleLine(note, s.mutedStyle.textStyle()).lines().front(),
                                                 std::max(titleRoom - 4 - termkit::elm::lineWidth(heading), 0));
    int used = 0;
    if (!heading.empty()) {
        top.push_back(borderSpan(" "));
        top.insert(top.end(), heading.begin(), heading.end());
        top.push_back(borderSpan(" "));
        used += termkit::elm::lineWidth(heading) + 2;
    }
    const int noteWidth = noteLine.empty() ? 0 : termkit::elm::lineWidth(noteLine) + 2;
    top.push_back(borderSpan(repeated("═", std::max(titleRoom - used - noteWidth, 0))));
    if (!noteLine.empty()) {
        top.push_back(borderSpan(" "));
        top.insert(top.end(), noteLine.begin(), noteLine.end());
        top.push_back(borderSpan(" "));
    }
    top.push_back(borderSpan("╗"));

    std::vector<Line> out = {std::move(top)};
    // Every body row now has exactly the inner width, which keeps the right border straight; lines
    // beyond the row count are dropped.
    const StyledText body = fitBlock(joinLines(lines), inner, rows);
    for (const auto& line : body.lines()) {
        Line row = {borderSpan("║ ")};
        row.insert(row.end(), line.begin(), line.end());
        row.push_back(borderSpan(" ║"));
        out.push_back(std::move(row));
    }
    Line bottom = {borderSpan("╚")};
    // Cut to the inner width, the status and its two spaces fill the bottom border at most
    // exactly.
    const Line statusLine =
        status.empty() ? Line{}
                       : cutLine(StyledText::singleLine(status, s.warnStyle.textStyle()).lines().front(), inner);
    if (!statusLine.empty()) {
        bottom.push_back(borderSpan(" "));
        bottom.insert(bottom.end(), statusLine.begin(), statusLine.end());
        bottom.push_back(borderSpan(" "));
    }
    const int statusWidth = statusLine.empty() ? 0 : termkit::elm::lineWidth(statusLine) + 2;
    bottom.push_back(borderSpan(repeated("═", std::max(inner + 2 - statusWidth, 0))));
    bottom.push_back(borderSpan("╝"));
    out.push_back(std::move(bottom));
    return StyledText::fromLines(std::move(out));
}

}  // namespace emberwick::tui
