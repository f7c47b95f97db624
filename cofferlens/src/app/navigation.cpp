#include "cofferlens/src/app/navigation.hpp"

#include <algorithm>

namespace cofferlens::app {
namespace {

void move_snapshot(App& app, int step) {
    const auto* list = app.loaded_snapshots();
    if (list == nullptr || list->empty()) return;
    const auto last = static_cast<long long>(list->size()) - 1;
    const auto current = static_cast<long long>(app.snapshot_list.selected.value_or(0));
    select_snapshot(app, static_cast<std::size_t>(std::clamp(current + step, 0LL, last)));
}

void move_tree(App& app, int step) {
    if (!app.tree || app.tree->tree.visible.empty()) return;
    const auto last = static_cast<long long>(app.tree->tree.visible.size()) - 1;
    const auto current = static_cast<long long>(app.tree->tree.selected);
    app.tree->tree.selected = static_cast<std::size_t>(std::clamp(current + step, 0LL, last));
}

}  // namespace

void select_snapshot(App& app, std::size_t index) {
    if (app.snapshot_list.selected == index) return;
    app.snapshot_list.select(index);
    app.ensure_tree();
}

void move_selection(App& app, int step) {
    if (app.focus == Focus::Snapshots) move_snapshot(app, step);
    if (app.focus == Focus::Files) move_tree(app, step);
}

void go_first(App& app) {
    if (app.focus == Focus::Snapshots) {
        // Only a loaded list has a snapshot to select.
        const auto* list = app.loaded_snapshots();
        if (list != nullptr && !list->empty()) select_snapshot(app, 0);
    } else if (app.focus == Focus::Files && app.tree) {
        app.tree->tree.selected = 0;
    }
}

void go_last(App& app) {
    if (app.focus == Focus::Snapshots) {
        const auto* list = app.loaded_snapshots();
        if (list != nullptr && !list->empty()) select_snapshot(app, list->size() - 1);
    } else if (app.focus == Focus::Files && app.tree && !app.tree->tree.visible.empty()) {
        app.tree->tree.selected = app.tree->tree.visible.size() - 1;
    }
}

}  // namespace cofferlens::app
