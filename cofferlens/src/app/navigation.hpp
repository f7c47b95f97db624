#pragma once
// Moving the selection through the snapshot list and the tree, by key, wheel and click.

#include <cstddef>
#include <optional>

#include "cofferlens/src/app/app.hpp"
#include "termkit/core/event.hpp"

namespace cofferlens::app {

// Applies a movement key (see moved_index) to the focused list; false when it is not one or
// the focused pane has no list.
bool move_by_key(App& app, const termkit::core::KeyEvent& key);

// Moves the selection of `pane` by `step` rows, clamped (the wheel; Up/Down).
void move_selection(App& app, Focus pane, long long step);
void move_selection(App& app, int step);  // on the focused pane

// Selects a snapshot row and shows its tree.
void select_snapshot(App& app, std::size_t index);

// The pane whose drawn area holds the cell, if any.
std::optional<Focus> pane_at(const App& app, int x, int y);

// The list row drawn at screen row `y` of `pane`, if a row is there.
std::optional<std::size_t> row_at(const App& app, Focus pane, int y);

}  // namespace cofferlens::app
