/*
 * Draws styled text into a cell buffer, one line per row, converting each span's style to a cell
 * style on the way.
 */
#include "termkit/elm/paint.hpp"

#include <algorithm>

namespace termkit::elm {
namespace {

core::Style cellStyle(const SpanStyle& span) {
    core::Style style;
    // An unset colour keeps the default of core::Style.
    if (span.fg) style.fg = core::Color::palette(*span.fg);
    if (span.bg) style.bg = core::Color::palette(*span.bg);
    if (span.bold) style.attrs |= core::Attr::Bold;
    if (span.reverse) style.attrs |= core::Attr::Reverse;
    return style;
}

}  // namespace

void paint(const StyledText& view, core::Buffer& frame) {
    frame.reset();
    const auto& lines = view.lines();
    // Compared before subtracting because the sizes are unsigned. With 30 lines and 24 rows
    // painting starts at index 6; with 10 lines, at 0.
    const std::size_t first = lines.size() > static_cast<std::size_t>(frame.height())
                                  ? lines.size() - static_cast<std::size_t>(frame.height())
                                  : 0;
    for (std::size_t i = first; i < lines.size(); ++i) {
        const int y = static_cast<int>(i - first);
        int x = 0;
        for (const auto& span : lines[i]) {
            if (x >= frame.width()) break;
            // The returned column is where the next span starts.
            x = frame.set_string(x, y, span.text, cellStyle(span.style), frame.width() - x);
        }
    }
}

}  // namespace termkit::elm
