/*
 * Turns raw values into the text the views print. Outside text is sanitised before it is measured,
 * so padding is counted on what will be shown rather than on the raw bytes.
 */
#include "emberwick/internal/tui/view_text.hpp"

#include <ctime>

#include "emberwick/internal/tui/styles.hpp"
#include "termkit/core/text.hpp"

namespace emberwick::tui {

termkit::elm::StyledText joinLines(const std::vector<termkit::elm::StyledText>& lines) {
    termkit::elm::StyledText out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += termkit::elm::StyledText("\n");
        out += lines[i];
    }
    return out;
}

std::string safe(std::string_view raw) { return termkit::core::sanitize(raw); }

std::string padRight(std::string_view raw, int width) {
    std::string out = safe(raw);
    // Counted in display columns, not bytes: a glyph two columns wide takes two off the padding.
    // Text already at or over `width` comes back uncut.
    const int columns = termkit::core::display_width(out);
    if (columns < width) out.append(static_cast<std::size_t>(width - columns), ' ');
    return out;
}

std::string localTime(std::chrono::sys_seconds t, const char* format) {
    const std::time_t secs = t.time_since_epoch().count();
    std::tm parts{};
    localtime_r(&secs, &parts);
    char buf[64];
    // strftime gives 0 when the result and its terminator do not fit in the 64 bytes, so an
    // over-long format yields an empty string.
    const std::size_t n = std::strftime(buf, sizeof buf, format, &parts);
    return std::string(buf, n);
}

termkit::elm::StyledText messageBox(const termkit::elm::Style& style, std::string_view text) {
    return termkit::elm::render(messageBoxStyle(), styledLine(style, text));
}

}  // namespace emberwick::tui
