#pragma once
// Word wrap of one styled line for render(): break at spaces where possible, inside a word
// otherwise.

#include <vector>

#include "termkit/elm/styled_text.hpp"

namespace termkit::elm {

// `line` cut into lines of at most `limit` (>= 1) columns. Spaces at a break are dropped; the
// indentation of the first line and runs of spaces inside a line are kept; a word too long for
// a line starts on a line of its own and is split at the limit. A cluster wider than the limit
// is shown as "…", so that no line is ever wider than the limit.
std::vector<Line> wrapLine(const Line& line, int limit);

}  // namespace termkit::elm
