#pragma once
// Space marks: several files and directories of one snapshot, restored together in one run.

#include <string>
#include <vector>

#include "cofferlens/src/app/app.hpp"

namespace cofferlens::app {

// Space in the file pane: marks the selected row or takes its mark off, then selects the next
// row, so a run of rows is marked by holding Space.
void toggle_mark(App& app);

// The marks of the snapshot whose tree is shown; nullptr when it has none.
const MarkSet* shown_marks(const App& app);

// The marks of the selected snapshot (what `r` restores); nullptr when it has none.
const MarkSet* selected_marks(const App& app);

// What a restore of the marks includes: each marked path that no marked directory holds, in
// path order (restoring the directory restores the rest).
std::vector<std::string> paths_to_restore(const MarkSet& marks);

// "3 marked, 12.4 MiB": the count of every mark and the bytes of what a restore includes.
std::string marks_summary(const MarkSet& marks);

// Esc in the file pane with marks shown: asks "Clear the N marks? [y/n]" in the status row.
void ask_to_clear_marks(App& app);
// The answer: y (or Y) clears the shown snapshot's marks; any other key keeps them.
void answer_clear_marks(App& app, const termkit::core::KeyEvent& key);

}  // namespace cofferlens::app
