/*
 * Turns raw text into lines of styled, sanitised spans and measures, joins and flattens them.
 * Outside text passes through sanitisedLine, which also measures it, so later width sums need no
 * second look at the characters. Both constructors and fromLines leave at least one line, and +=
 * relies on that when it takes the first and last.
 */
#include "termkit/elm/styled_text.hpp"

#include <algorithm>

#include "termkit/core/text.hpp"

namespace termkit::elm {

int lineWidth(const Line& line) {
    int total = 0;
    for (const auto& span : line) total += span.width;
    return total;
}

StyledText::StyledText() : lines_(1) {}

namespace {

Line sanitisedLine(std::string_view raw, const SpanStyle& style) {
    Line line;
    for (auto& run : core::sanitize_runs(raw)) {
        if (run.text.empty()) continue;
        SpanStyle look = style;
        look.reverse = look.reverse || run.substitute;  // "a^[b" must not look like a typed "^["
        const int w = core::display_width(run.text);
        // The width is taken first because run.text is moved from here.
        line.push_back({std::move(run.text), look, w});
    }
    return line;
}

}  // namespace

StyledText::StyledText(std::string_view raw, SpanStyle style) {
    for (;;) {
        const auto end = raw.find('\n');
        // Without a further newline the rest is taken, so "a\n" gives "a" and an empty line.
        lines_.push_back(sanitisedLine(raw.substr(0, end), style));
        if (end == std::string_view::npos) break;
        raw.remove_prefix(end + 1);
    }
}

StyledText StyledText::singleLine(std::string_view raw, SpanStyle style) {
    return fromLines({sanitisedLine(raw, style)});
}

StyledText StyledText::fromLines(std::vector<Line> lines) {
    StyledText out;
    if (!lines.empty()) out.lines_ = std::move(lines);
    return out;
}

int StyledText::width() const {
    int widest = 0;
    for (const auto& line : lines_) widest = std::max(widest, lineWidth(line));
    return widest;
}

std::string StyledText::plain() const {
    std::string out;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i > 0) out += '\n';
        for (const auto& span : lines_[i]) out += span.text;
    }
    return out;
}

StyledText& StyledText::operator+=(const StyledText& tail) {
    // Inserting a vector's own range into itself is invalid, so appending a text to itself works
    // from a copy.
    if (&tail == this) return *this += StyledText(tail);
    auto& last = lines_.back();
    last.insert(last.end(), tail.lines_.front().begin(), tail.lines_.front().end());
    lines_.insert(lines_.end(), tail.lines_.begin() + 1, tail.lines_.end());
    return *this;
}

}  // namespace termkit::elm
