#pragma once
// Key e: the latest error in full, in a scrollable overlay.

#include <string_view>

#include "cofferlens/src/app/overlay.hpp"

namespace cofferlens::app {

class App;

// Opens the overlay of app.error, or says in the status row that there is none.
void open_error(App& app);

// The overlay for `text`: one line per line of it (drawn sanitised and wrapped).
Overlay error_overlay(std::string_view text);

}  // namespace cofferlens::app
