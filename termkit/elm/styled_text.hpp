#pragma once
// StyledText: lines of styled spans, the value every view builds and the renderer paints.
// Outside text is sanitised when a span is made, so no control sequence can live inside.

#include <string>
#include <string_view>
#include <vector>

#include "termkit/elm/span_style.hpp"

namespace termkit::elm {

struct Span {
    std::string text;  // sanitised, no line breaks
    SpanStyle style;
    int width = 0;  // display columns of `text`

    bool operator==(const Span&) const = default;
};

using Line = std::vector<Span>;

int lineWidth(const Line& line);

class StyledText {
public:
    // One empty line, like an empty string.
    StyledText();
    // `raw` sanitised and split at '\n', every span in `style`.
    explicit StyledText(std::string_view raw, SpanStyle style = {});
    // One line of outside text (a log field, a file name): a line break in it is shown as "^J"
    // like any other control character instead of starting a new line.
    static StyledText singleLine(std::string_view raw, SpanStyle style = {});
    // Lines of spans whose text is already sanitised and free of line breaks.
    static StyledText fromLines(std::vector<Line> lines);

    const std::vector<Line>& lines() const { return lines_; }
    int height() const { return static_cast<int>(lines_.size()); }
    // Display width: the widest line.
    int width() const;
    // The text without styles, lines joined with '\n'.
    std::string plain() const;

    // Concatenation as of strings: the first line of `tail` continues this text's last line.
    StyledText& operator+=(const StyledText& tail);
    friend StyledText operator+(StyledText head, const StyledText& tail) { return head += tail; }

    bool operator==(const StyledText&) const = default;

private:
    std::vector<Line> lines_;
};

// Display width of styled text (terminal columns; styles take none).
inline int width(const StyledText& text) { return text.width(); }

}  // namespace termkit::elm
