#pragma once
// What each key and mouse action does to the browser.

#include "cofferlens/src/app/app.hpp"
#include "termkit/core/event.hpp"

namespace cofferlens::app {

// One key press (repeats and releases never arrive here).
void on_key(App& app, const termkit::core::KeyEvent& key);
// Only the wheel acts, on the focused pane, wherever the pointer is.
void on_mouse(App& app, const termkit::core::MouseEvent& event);

}  // namespace cofferlens::app
