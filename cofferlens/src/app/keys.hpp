#pragma once
// What each key and mouse action does to the browser.

#include <chrono>

#include "cofferlens/src/app/app.hpp"
#include "termkit/core/event.hpp"

namespace cofferlens::app {

// One key press (repeats and releases never arrive here).
void on_key(App& app, const termkit::core::KeyEvent& key);
// The wheel moves the selection of the pane under the pointer (or scrolls an open overlay); a
// left click focuses a pane and selects the row under it; a click on a directory's arrow or a
// double click (`now` tells them apart) opens or closes it. Nothing while a restore dialogue
// is open.
void on_mouse(App& app, const termkit::core::MouseEvent& event, std::chrono::steady_clock::time_point now);

}  // namespace cofferlens::app
