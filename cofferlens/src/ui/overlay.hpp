#pragma once
// Drawing the pop-up overlay over the panes.

#include "cofferlens/src/app/overlay.hpp"
#include "termkit/core/frame.hpp"
#include "termkit/core/rect.hpp"

namespace cofferlens::ui {

// Draws `overlay` inside `area` (the panes), a margin left around it, and writes its rows,
// page height, clamped offset and inner area back into it.
void draw_overlay(termkit::core::Frame& frame, termkit::core::Rect area, app::Overlay& overlay);

}  // namespace cofferlens::ui
