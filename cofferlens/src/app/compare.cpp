#include "cofferlens/src/app/compare.hpp"

#include <algorithm>

#include "cofferlens/src/app/find.hpp"
#include "cofferlens/src/restic/diff.hpp"
#include "cofferlens/src/tree/sort.hpp"

namespace cofferlens::app {
namespace {

std::vector<std::string> sorted(std::vector<std::string> paths) {
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The index of the snapshot with this short id in the list.
std::optional<std::size_t> index_of(const std::vector<restic::Snapshot>& list, const std::string& id) {
    const auto found = std::find_if(list.begin(), list.end(), [&](const auto& s) { return s.short_id == id; });
    return found == list.end() ? std::nullopt : std::optional(static_cast<std::size_t>(found - list.begin()));
}

// Where the selection is, to find the same entry in the tree shown next; false when a path
// chosen elsewhere (a find result) is waiting already.
bool keep_selected_path(App& app) {
    if (app.pending_path) return false;
    const tree::Tree& tree = app.tree->tree;
    if (tree.selected < tree.visible.size() && !selected_is_removed(app)) {
        app.pending_path = std::string(tree.nodes[tree.visible[tree.selected].node].path);
    }
    return true;
}

}  // namespace

std::optional<std::size_t> previous_snapshot(const std::vector<restic::Snapshot>& list, std::size_t index) {
    const restic::Snapshot& from = list[index];
    const auto paths = sorted(from.paths);
    for (std::size_t i = index + 1; i < list.size(); ++i) {
        if (list[i].hostname == from.hostname && sorted(list[i].paths) == paths) return i;
    }
    return std::nullopt;
}

void toggle_compare_base(App& app) {
    const restic::Snapshot* selected = app.selected_snapshot();
    if (selected == nullptr || app.focus != Focus::Snapshots) return;
    if (app.compare_base == selected->short_id) {
        app.compare_base.reset();
        app.status = "d compares with the previous snapshot of the same host and paths again";
        return;
    }
    app.compare_base = selected->short_id;
    app.status = "d compares with " + selected->short_id;
}

void start_compare(App& app) {
    if (app.tree && app.tree->comparison) {
        end_comparison(app);
        return;
    }
    const auto* list = app.loaded_snapshots();
    const restic::Snapshot* selected = app.selected_snapshot();
    if (list == nullptr || selected == nullptr) {
        app.status = "no snapshot selected";
        return;
    }
    if (!app.tree || app.tree->snapshot_id != selected->short_id) {
        app.status = "files not loaded yet";
        return;
    }
    std::optional<std::size_t> base;
    if (app.compare_base && *app.compare_base != selected->short_id) base = index_of(*list, *app.compare_base);
    if (!base) base = previous_snapshot(*list, *app.snapshot_list.selected);
    if (!base) {
        app.status = "no earlier snapshot of " + selected->hostname +
                     " with the same paths: mark one to compare with by m in the snapshot list";
        return;
    }
    app.compare_cancel->store(true);
    app.compare_cancel = std::make_shared<std::atomic<bool>>(false);
    const std::uint64_t generation = ++app.compare_generation;
    app.comparing = CompareRunning{(*list)[*base].short_id, selected->short_id};
    app.jobs.spawn([children = app.jobs.children(), env = app.env, channel = app.channel, cancel = app.compare_cancel,
                    locking = app.locking, base_id = app.comparing->base_id, target_id = app.comparing->target_id,
                    generation] {
        auto result = compare_snapshots(children, *env, base_id, target_id, cancel, locking);
        channel->send(CompareDone{base_id, target_id, generation,
                                  result ? JobResult<Comparison>(std::move(*result))
                                         : JobResult<Comparison>(std::unexpected(result.error().one_line()))});
    });
}

void toggle_changed_only(App& app) {
    if (!app.tree || !app.tree->comparison) {
        app.status = "C shows only the changes of a comparison: press d first";
        return;
    }
    ShownComparison& shown = *app.tree->comparison;
    shown.changed_only = !shown.changed_only;
    tree::show_changed_only(app.tree->tree, shown.changes, shown.changed_only);
    app.tree->names.reset();
}

void end_comparison(App& app) {
    if (!app.tree || !app.tree->comparison) return;
    const bool carried = keep_selected_path(app);
    app.tree->tree = std::move(app.tree->comparison->plain);
    app.tree->comparison.reset();
    app.tree->search.reset();
    app.tree->names.reset();
    if (app.tree->tree.order != app.sort_order) tree::sort_tree(app.tree->tree, app.sort_order);
    if (carried) select_pending_path(app);
}

void cancel_compare(App& app) {
    if (!app.comparing) return;
    app.compare_cancel->store(true);
    app.comparing.reset();
    ++app.compare_generation;
}

void show_comparison(App& app, CompareDone done) {
    if (done.generation != app.compare_generation) return;
    app.comparing.reset();
    if (!app.tree || app.tree->snapshot_id != done.target_id || app.tree->comparison) return;
    if (!done.result) {
        app.error = "comparison failed: " + done.result.error();
        app.status = app.error;
        return;
    }
    Comparison& result = *done.result;
    const bool carried = keep_selected_path(app);
    ShownTree& shown = *app.tree;
    tree::Tree compared = std::move(result.compared.tree);
    if (app.sort_order != tree::SortOrder::Name) tree::sort_tree(compared, app.sort_order);
    shown.comparison = ShownComparison{std::move(done.base_id), std::move(result.compared.changes),
                                       result.from_listings, false, std::move(shown.tree)};
    shown.tree = std::move(compared);
    shown.search.reset();
    shown.names.reset();
    if (carried) select_pending_path(app);
    app.status = "C shows only the changes, d ends the comparison";
}

bool selected_is_removed(const App& app) {
    if (!app.tree || !app.tree->comparison) return false;
    const tree::Tree& tree = app.tree->tree;
    if (tree.selected >= tree.visible.size()) return false;
    return app.tree->comparison->changes.of_node[tree.visible[tree.selected].node] == tree::Change::removed;
}

support::Result<Comparison> compare_snapshots(const restic::ChildSet& children, const restic::Vars& vars,
                                              const std::string& base_id, const std::string& target_id,
                                              const restic::CancelFlag& cancel, const restic::LockPolicy& locking) {
    auto changes = restic::diff(children, vars, base_id, target_id, cancel, locking);
    if (!changes) return support::fail(changes.error());
    auto newer = restic::ls(children, vars, target_id, cancel, locking);
    if (!newer) return support::fail(newer.error());
    if (*changes) return Comparison{tree::compare_by_diff(*newer, **changes), false};
    auto older = restic::ls(children, vars, base_id, cancel, locking);
    if (!older) return support::fail(older.error());
    return Comparison{tree::compare_by_listings(*older, *newer), true};
}

}  // namespace cofferlens::app
