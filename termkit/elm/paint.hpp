#pragma once
// Paints a view full-screen into a frame's buffer.

#include "termkit/core/buffer.hpp"
#include "termkit/elm/styled_text.hpp"

namespace termkit::elm {

// Paints `view` from the top-left corner into `frame` (cleared first): when the view has more
// lines than the frame has rows its last lines are shown, and every line is cut at the width.
void paint(const StyledText& view, core::Buffer& frame);

}  // namespace termkit::elm
