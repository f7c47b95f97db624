#pragma once
// The key reference: the `?` overlay, grouped by pane, and the footer's hints.

#include <string>

#include "cofferlens/src/app/overlay.hpp"

namespace cofferlens::app {

// Every key and mouse action, grouped by the pane it acts in.
Overlay help_overlay();

// The footer hints that fit in `width` columns, the least important dropped first, always
// ending with "? help" (alone when nothing else fits).
std::string footer_hints(int width);

}  // namespace cofferlens::app
