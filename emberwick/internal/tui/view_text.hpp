#pragma once
// Small text helpers shared by the views.

#include <string>
#include <string_view>
#include <vector>

#include "termkit/elm/styled_text.hpp"

namespace emberwick::tui {

// The lines one below the other, as if joined with line breaks.
termkit::elm::StyledText joinLines(const std::vector<termkit::elm::StyledText>& lines);
// Outside text made safe, then padded with spaces to `width` characters (a printf "%-*s").
std::string padRight(std::string_view raw, int width);
// Outside text made safe for a cell.
std::string safe(std::string_view raw);

}  // namespace emberwick::tui
