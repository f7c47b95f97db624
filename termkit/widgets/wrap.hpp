#pragma once
// Word wrapping of styled lines (core::wrap over the line's graphemes): with trim off,
// indentation is kept, a word longer than the width is split at the width, and at a soft break
// the whitespace that fitted on the old line is dropped while the rest carries over.

#include <vector>

#include "termkit/widgets/text.hpp"

namespace termkit::widgets {

using WrappedLine = std::vector<StyledGrapheme>;

// Wraps one input line (graphemes from styled_graphemes); always at least one output line.
std::vector<WrappedLine> wrap_graphemes(const std::vector<StyledGrapheme>& line, int width, bool trim);

// Plain-text form, for tests and measuring: every line of `text` wrapped at `width`.
std::vector<std::string> wrap_text(std::string_view text, int width, bool trim);

}  // namespace termkit::widgets
