#pragma once
// Blocks of an exact size: the dashboard's frame gives every tab a fixed area, and a panel
// that grew by a line or a column would push the footer off the screen or wrap a row.

#include <string_view>
#include <vector>

#include "termkit/elm/styled_text.hpp"

namespace emberwick::tui {

// A panel's outer size in cells, border included; 0 in either means "as the content needs".
struct PanelSize {
    int width = 0;
    int height = 0;
};

// `line` cut to at most `columns` columns; a cut span ends in "…" and no character is split.
termkit::elm::Line cutLine(const termkit::elm::Line& line, int columns);
// `block` made exactly `width` × `height`: long lines cut, short ones padded, missing lines blank.
termkit::elm::StyledText fitBlock(const termkit::elm::StyledText& block, int width, int height);

// A double-bordered panel with `title` in its top border and `note` (a position, a scale)
// at the right of it, `status` (what is going on) in its bottom border. The lines sit inside
// one column of padding; with a size they are cut and padded to it, without one the panel is
// as large as they need.
termkit::elm::StyledText panel(std::string_view title, const std::vector<termkit::elm::StyledText>& lines,
                               PanelSize size = {}, std::string_view note = {}, std::string_view status = {});

// `total` columns shared by `n` panels, the first ones one wider when it does not divide.
std::vector<int> shares(int total, int n);

}  // namespace emberwick::tui
