#pragma once
// Small text helpers shared by the views.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "termkit/elm/style.hpp"
#include "termkit/elm/styled_text.hpp"

namespace emberwick::tui {

// The lines one below the other, as if joined with line breaks.
termkit::elm::StyledText joinLines(const std::vector<termkit::elm::StyledText>& lines);
// Outside text made safe, then padded with spaces to `width` terminal columns.
std::string padRight(std::string_view raw, int width);
// Outside text made safe for a cell.
std::string safe(std::string_view raw);
// A point in time in the local time zone, as strftime's `format` prints it.
std::string localTime(std::chrono::sys_seconds t, const char* format);
// A banner or error message in the message-box layout; kept on one line even when the text
// (a remote error) holds line breaks.
termkit::elm::StyledText messageBox(const termkit::elm::Style& style, std::string_view text);

}  // namespace emberwick::tui
