/*
 * Lays out styled text as a padded block with an optional border. Each setter returns a changed
 * copy, so a base style can be extended without altering it. render then works in stages: wrap the
 * lines, merge the style's text attributes under each span's own, pad everything to one block
 * width, and add the border last. The border therefore lies outside the configured width, while
 * padding lies inside it.
 */
#include "termkit/elm/style.hpp"

#include <algorithm>

#include "termkit/core/border.hpp"
#include "termkit/core/text.hpp"
#include "termkit/elm/wrap.hpp"

namespace termkit::elm {

namespace {

// Filled by position, so the order must match the members of BorderGlyphs. One glyph serves both
// horizontal edges and one both vertical edges.
BorderGlyphs glyphsOf(core::BorderType type) {
    const auto g = core::border_glyphs(type);
    return {std::string(g.horizontal),  std::string(g.horizontal),  std::string(g.vertical),
            std::string(g.vertical),    std::string(g.top_left),    std::string(g.top_right),
            std::string(g.bottom_left), std::string(g.bottom_right)};
}

}  // namespace

BorderGlyphs doubleBorderGlyphs() { return glyphsOf(core::BorderType::Double); }
BorderGlyphs singleBorderGlyphs() { return glyphsOf(core::BorderType::Plain); }

Style Style::bold(bool on) const {
    Style s = *this;
    s.text_.bold = on;
    return s;
}

Style Style::foreground(std::uint8_t palette_index) const {
    Style s = *this;
    s.text_.fg = palette_index;
    return s;
}

Style Style::background(std::uint8_t palette_index) const {
    Style s = *this;
    s.text_.bg = palette_index;
    return s;
}

Style Style::border(BorderGlyphs glyphs, BorderSides sides) const {
    Style s = *this;
    s.glyphs_ = std::move(glyphs);
    s.sides_ = sides;
    return s;
}

// Has no effect while no border glyphs are set, since bordered() then returns before reading the
// colour.
Style Style::borderForeground(std::uint8_t palette_index) const {
    Style s = *this;
    s.border_fg_ = palette_index;
    return s;
}

Style Style::padding(int vertical, int horizontal) const { return padding(vertical, horizontal, vertical, horizontal); }

Style Style::padding(int top, int right, int bottom, int left) const {
    Style s = *this;
    // Negative padding becomes zero, so the width sums in wrapped() and render() never have to
    // allow for it.
    s.pad_top_ = std::max(0, top);
    s.pad_right_ = std::max(0, right);
    s.pad_bottom_ = std::max(0, bottom);
    s.pad_left_ = std::max(0, left);
    return s;
}

Style Style::width(int columns) const {
    Style s = *this;
    s.width_ = columns;
    return s;
}

// Zero or less means no fixed width, so width(0) takes an earlier setting back.
std::optional<int> Style::width() const {
    if (width_ <= 0) return std::nullopt;
    return width_;
}

namespace {

void addBlank(Line& line, int columns, const SpanStyle& style) {
    if (columns > 0) line.push_back({std::string(static_cast<std::size_t>(columns), ' '), style, columns});
}

// `glyph` repeated over `columns` columns (a space when the glyph set leaves it empty).
Span edge(const std::string& glyph, int columns, const SpanStyle& style) {
    const std::string g = glyph.empty() ? " " : glyph;
    // At least 1, or a glyph that measures zero columns would keep the loop below from ending.
    const int w = std::max(1, core::display_width(g));
    Span span{"", style, 0};
    // Adds whole glyphs only and never goes past `columns`.
    for (; span.width + w <= columns; span.width += w) span.text += g;
    return span;
}

Span glyphSpan(const std::string& glyph, const SpanStyle& style) {
    const std::string g = glyph.empty() ? " " : glyph;
    return {g, style, core::display_width(g)};
}

std::vector<Line> wrapped(const Style& style, const StyledText& text) {
    const auto width = style.width();
    if (!width) return text.lines();
    // The width includes padding: 20 columns with 2 on each side leave 16 for text. The lower
    // bound of 1 covers padding that uses up the whole width.
    const int limit = std::max(1, *width - style.paddingLeft() - style.paddingRight());
    std::vector<Line> lines;
    for (const auto& line : text.lines()) {
        if (lineWidth(line) <= limit) {
            lines.push_back(line);
            continue;
        }
        for (auto& piece : wrapLine(line, limit)) lines.push_back(std::move(piece));
    }
    return lines;
}

// Expects every line of `block` to be `block_width` columns wide already; otherwise the right edge
// would not line up.
std::vector<Line> bordered(const Style& style, std::vector<Line> block, int block_width) {
    const auto& glyphs = style.borderGlyphs();
    if (!glyphs) return block;
    const BorderSides& sides = style.borderSides();
    // No background, so the block's own colour stops at the border.
    const SpanStyle pen{false, style.borderColor(), std::nullopt};
    auto horizontal = [&](const std::string& left, const std::string& middle, const std::string& right) {
        Line line;
        // A corner is drawn only if its vertical side is on, matching the body rows below.
        if (sides.left) line.push_back(glyphSpan(left, pen));
        line.push_back(edge(middle, block_width, pen));
        if (sides.right) line.push_back(glyphSpan(right, pen));
        return line;
    };
    std::vector<Line> out;
    if (sides.top) out.push_back(horizontal(glyphs->topLeft, glyphs->top, glyphs->topRight));
    for (auto& line : block) {
        if (sides.left) line.insert(line.begin(), glyphSpan(glyphs->left, pen));
        if (sides.right) line.push_back(glyphSpan(glyphs->right, pen));
        out.push_back(std::move(line));
    }
    if (sides.bottom) out.push_back(horizontal(glyphs->bottomLeft, glyphs->bottom, glyphs->bottomRight));
    return out;
}

}  // namespace

StyledText render(const Style& style, const StyledText& text) {
    std::vector<Line> lines = wrapped(style, text);
    // Blanks take just the background, so padding continues the block's colour.
    const SpanStyle fill{false, std::nullopt, style.textStyle().bg};
    const int hpad = style.paddingLeft() + style.paddingRight();
    int content = 0;
    for (auto& line : lines) {
        // The span's own colours win and the style only fills in what is unset; bold holds if
        // either has it.
        for (auto& span : line) span.style = span.style.over(style.textStyle());
        content = std::max(content, lineWidth(line));
    }
    // The width is a minimum here. With width 10, padding 1 and 1 and a longest line of 5, the
    // block is 10 wide; with width 3, padding 2 and 2 and one column of text, it grows to 5.
    const int block_width = std::max(style.width().value_or(0), content + hpad);

    std::vector<Line> block;
    const auto blankRows = [&](int rows) {
        for (int i = 0; i < rows; ++i) {
            Line line;
            addBlank(line, block_width, fill);
            block.push_back(std::move(line));
        }
    };
    blankRows(style.paddingTop());
    for (auto& line : lines) {
        Line padded;
        addBlank(padded, style.paddingLeft(), fill);
        // Must be measured before the next statement moves the spans out of `line`. In the
        // 10-column example this gives 10 - 1 - 5 = 4 blanks, right padding included.
        const int right = block_width - style.paddingLeft() - lineWidth(line);
        padded.insert(padded.end(), std::make_move_iterator(line.begin()), std::make_move_iterator(line.end()));
        addBlank(padded, right, fill);
        block.push_back(std::move(padded));
    }
    blankRows(style.paddingBottom());
    return StyledText::fromLines(bordered(style, std::move(block), block_width));
}

StyledText render(const Style& style, std::string_view raw) { return render(style, StyledText(raw)); }

}  // namespace termkit::elm
