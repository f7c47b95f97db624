#pragma once
// Styled text for widgets: spans of one style, lines of spans, texts of lines.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "termkit/core/buffer.hpp"
#include "termkit/core/rect.hpp"
#include "termkit/core/style.hpp"

namespace termkit::widgets {

using core::Attr;
using core::Buffer;
using core::Color;
using core::Rect;
using core::Style;

enum class Alignment { Left, Center, Right };

// Text of one style. Outside text may be put here as it is: it is sanitised when drawn.
struct Span {
    std::string text;
    Style style;

    Span(std::string t = {}, Style s = {}) : text(std::move(t)), style(s) {}
    Span(const char* t, Style s = {}) : text(t), style(s) {}
    int width() const;
};

struct Line {
    std::vector<Span> spans;
    Style style;
    std::optional<Alignment> alignment;

    Line() = default;
    Line(std::vector<Span> s, Style st = {}) : spans(std::move(s)), style(st) {}
    Line(Span s) : spans{std::move(s)} {}
    Line(std::string t, Style s = {}) : spans{Span(std::move(t), s)} {}
    Line(const char* t, Style s = {}) : spans{Span(t, s)} {}
    int width() const;
    // Draws the line into `area`'s first row, aligned, cut at the area's width.
    void render(Rect area, Buffer& buf) const;
};

struct Text {
    std::vector<Line> lines;
    Style style;
    std::optional<Alignment> alignment;

    Text() = default;
    // Split at '\n' (a '\r' before it is dropped); every line one span in `style`.
    Text(std::string_view raw, Style style = {});
    Text(const char* raw, Style style = {}) : Text(std::string_view(raw), style) {}
    Text(const std::string& raw, Style style = {}) : Text(std::string_view(raw), style) {}
    Text(Line line) : lines{std::move(line)} {}
    Text(std::vector<Line> l) : lines(std::move(l)) {}
    int height() const { return static_cast<int>(lines.size()); }
    int width() const;
    void render(Rect area, Buffer& buf) const;
};

// One sanitised grapheme with the style it is drawn in.
struct StyledGrapheme {
    std::string symbol;
    Style style;
    int width = 0;
};
// The graphemes of `line` after sanitising, each styled base ⊕ line style ⊕ span style;
// substitutes for control characters are shown in reverse video.
std::vector<StyledGrapheme> styled_graphemes(const Line& line, Style base);

}  // namespace termkit::widgets
