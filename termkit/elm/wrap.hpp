#pragma once
// Word wrap of one styled line for render(): core::wrap over the line's clusters.

#include <vector>

#include "termkit/elm/styled_text.hpp"

namespace termkit::elm {

// `line` cut into lines of at most `limit` (>= 1) columns, at white space where possible and
// inside a word otherwise. Indentation and runs of spaces inside a line are kept; at a break
// the spaces that fit on the old line are dropped. A cluster wider than the limit is shown as
// "…", so that no line is ever wider than the limit.
std::vector<Line> wrapLine(const Line& line, int limit);

}  // namespace termkit::elm
