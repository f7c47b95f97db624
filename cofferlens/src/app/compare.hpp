#pragma once
// Key d: the selected snapshot compared with an earlier one, shown as markers in its tree.

#include <cstddef>
#include <optional>
#include <vector>

#include "cofferlens/src/app/app.hpp"

namespace cofferlens::app {

// The snapshot a comparison of list[index] starts from: the next older one (the list is newest
// first) of the same host with the same paths; nothing when there is none.
std::optional<std::size_t> previous_snapshot(const std::vector<restic::Snapshot>& list, std::size_t index);

// Key m on the snapshot list: the selected snapshot becomes what `d` compares with, or stops
// being it.
void toggle_compare_base(App& app);

// Key d: compares the selected snapshot with the one marked with m (when that is another), else
// with previous_snapshot, in the background; when a comparison is shown, ends it instead.
void start_compare(App& app);

// Key C while a comparison is shown: only the changed entries and their parents, or all again.
void toggle_changed_only(App& app);

// Shows the snapshot's own tree again in place of the comparison.
void end_comparison(App& app);

// Esc while a comparison runs: stops it.
void cancel_compare(App& app);

// The result of a comparison, shown when its snapshot's tree is still the one shown.
void show_comparison(App& app, CompareDone done);

// Whether the selected row of the file pane is an entry the shown snapshot does not hold.
bool selected_is_removed(const App& app);

// The comparison job: restic diff where it gives JSON, else the two listings.
support::Result<Comparison> compare_snapshots(const restic::ChildSet& children, const restic::Vars& vars,
                                              const std::string& base_id, const std::string& target_id,
                                              const restic::CancelFlag& cancel, const restic::LockPolicy& locking = {});

}  // namespace cofferlens::app
