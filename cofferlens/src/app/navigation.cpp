// Moving through the snapshot list and the tree, and opening the restore prompt.
#include <algorithm>

#include "cofferlens/src/app/app.hpp"

namespace cofferlens::app {

void App::select_snapshot(std::size_t index) {
    if (snapshot_list.selected == index) return;
    snapshot_list.select(index);
    ensure_tree();
}

void App::move_snapshot(int step) {
    const auto* list = loaded_snapshots();
    if (list == nullptr || list->empty()) return;
    const auto last = static_cast<long long>(list->size()) - 1;
    const auto current = static_cast<long long>(snapshot_list.selected.value_or(0));
    select_snapshot(static_cast<std::size_t>(std::clamp(current + step, 0LL, last)));
}

void App::move_tree(int step) {
    if (!tree || tree->tree.visible.empty()) return;
    const auto last = static_cast<long long>(tree->tree.visible.size()) - 1;
    const auto current = static_cast<long long>(tree->tree.selected);
    tree->tree.selected = static_cast<std::size_t>(std::clamp(current + step, 0LL, last));
}

void App::move_selection(int step) {
    if (focus == Focus::Snapshots) move_snapshot(step);
    if (focus == Focus::Files) move_tree(step);
}

void App::go_first() {
    if (focus == Focus::Snapshots) {
        // Only a loaded list has a snapshot to select.
        const auto* list = loaded_snapshots();
        if (list != nullptr && !list->empty()) select_snapshot(0);
    } else if (focus == Focus::Files && tree) {
        tree->tree.selected = 0;
    }
}

void App::go_last() {
    if (focus == Focus::Snapshots) {
        const auto* list = loaded_snapshots();
        if (list != nullptr && !list->empty()) select_snapshot(list->size() - 1);
    } else if (focus == Focus::Files && tree && !tree->tree.visible.empty()) {
        tree->tree.selected = tree->tree.visible.size() - 1;
    }
}

void App::start_restore_prompt() {
    if (std::holds_alternative<RestoreRunning>(restore)) {
        status = "a restore is already running";
        return;
    }
    const restic::Snapshot* snapshot = selected_snapshot();
    if (snapshot == nullptr) {
        status = "no snapshot selected";
        return;
    }
    std::optional<std::string> include;
    switch (focus) {
        case Focus::Snapshots: break;
        case Focus::Files: {
            if (!tree) {
                status = "files not loaded yet";
                return;
            }
            const tree::Tree& t = tree->tree;
            if (t.selected >= t.visible.size()) {
                status = "no file selected";
                return;
            }
            include = std::string(t.nodes[t.visible[t.selected].node].path);
            break;
        }
        case Focus::Details: status = "focus Snapshots or Files to restore"; return;
    }
    std::string input = "~/restic-restore-" + snapshot->short_id;
    const std::size_t cursor = input.size();
    restore = RestorePrompt{std::move(input), snapshot->short_id, std::move(include), cursor};
}

}  // namespace cofferlens::app
