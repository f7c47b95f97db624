#pragma once
// What each key and mouse action does to the browser.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cofferlens/src/app/app.hpp"
#include "termkit/core/event.hpp"

namespace cofferlens::app {

// The restore target as restic gets it: `~` expanded, relative paths made absolute.
std::filesystem::path absolute_target(const std::string& typed);

// The confirmation for restoring `includes` (none: the whole snapshot) into the typed target:
// the absolute target, each item's path under it and whether that exists already.
RestoreConfirm confirmation_for(std::string target, std::string snapshot_id, std::vector<std::string> includes);

// One key press (repeats and releases never arrive here). While a restore runs, q and
// Ctrl+C ask "A restore is running. Stop it and quit? [y/n]" and Esc or c ask to stop it.
void on_key(App& app, const termkit::core::KeyEvent& key);
// The wheel moves the selection of the pane under the pointer (or scrolls an open overlay); a
// left click focuses a pane and selects the row under it; a click on a directory's arrow or a
// double click (`now` tells them apart) opens or closes it. Nothing while a restore dialogue
// is open.
void on_mouse(App& app, const termkit::core::MouseEvent& event, std::chrono::steady_clock::time_point now);

}  // namespace cofferlens::app
