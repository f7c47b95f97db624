#pragma once
// Moving the selection through the snapshot list and the tree.

#include "cofferlens/src/app/app.hpp"

namespace cofferlens::app {

// Up/Down on the focused pane (also the mouse wheel); clamped to the list.
void move_selection(App& app, int step);
// The first and the last row of the focused pane.
void go_first(App& app);
void go_last(App& app);
// Selects a snapshot row and shows its tree.
void select_snapshot(App& app, std::size_t index);

}  // namespace cofferlens::app
