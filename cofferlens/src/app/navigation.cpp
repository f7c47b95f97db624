/*
 * Moves the selection in the snapshot list or the file tree, and maps screen cells back to panes
 * and rows. Keys and wheel steps become a target index first; a new snapshot index then goes
 * through select_snapshot, so that the tree follows it, while a tree index is stored directly. For
 * the mouse, pane_at finds the pane and row_at the row, both from the areas in app.panes.
 */
#include "cofferlens/src/app/navigation.hpp"

#include <algorithm>

#include "cofferlens/src/app/scroll.hpp"

namespace cofferlens::app {
namespace {

// The right and bottom edges are outside: x = 2 with width 3 covers columns 2, 3 and 4.
bool contains(termkit::core::Rect area, int x, int y) {
    return x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
}

std::size_t snapshot_count(const App& app) {
    const auto* list = app.loaded_snapshots();
    return list == nullptr ? 0 : list->size();
}

// At least one row, so an area without height still gives a usable page and no negative number is
// cast.
std::size_t page_of(termkit::core::Rect area) { return static_cast<std::size_t>(std::max(area.height, 1)); }

}  // namespace

void select_snapshot(App& app, std::size_t index) {
    // Selecting the same row again does not ask for its tree a second time.
    if (app.snapshot_list.selected == index) return;
    app.snapshot_list.select(index);
    app.ensure_tree();
}

bool move_by_key(App& app, const termkit::core::KeyEvent& key) {
    if (app.focus == Focus::Snapshots) {
        const std::size_t count = snapshot_count(app);
        // Without a selection, movement starts from row 0.
        const auto to = moved_index(key, app.snapshot_list.selected.value_or(0), count, page_of(app.panes.snapshots));
        if (!to) return false;
        select_snapshot(app, *to);
        return true;
    }
    if (app.focus == Focus::Files && app.tree) {
        tree::Tree& tree = app.tree->tree;
        const auto to = moved_index(key, tree.selected, tree.visible.size(), page_of(app.panes.files));
        if (!to) return false;
        tree.selected = *to;
        return true;
    }
    return false;
}

void move_selection(App& app, Focus pane, long long step) {
    if (pane == Focus::Snapshots) {
        const std::size_t count = snapshot_count(app);
        if (count > 0) select_snapshot(app, stepped(app.snapshot_list.selected.value_or(0), step, count));
    } else if (pane == Focus::Files && app.tree && !app.tree->tree.visible.empty()) {
        tree::Tree& tree = app.tree->tree;
        tree.selected = stepped(tree.selected, step, tree.visible.size());
    }
}

void move_selection(App& app, int step) { move_selection(app, app.focus, step); }

std::optional<Focus> pane_at(const App& app, int x, int y) {
    // The areas are the panes' insides; their borders count as the pane too.
    const auto framed = [](termkit::core::Rect r) {
        // An inside at x = 1 with width 10 becomes x = 0 with width 12, one cell more on each
        // side.
        return termkit::core::Rect{r.x - 1, r.y - 1, r.width + 2, r.height + 2};
    };
    for (const Focus pane : {Focus::Snapshots, Focus::Files, Focus::Details}) {
        const auto area = pane == Focus::Snapshots ? app.panes.snapshots
                          : pane == Focus::Files   ? app.panes.files
                                                   : app.panes.details;
        // A pane of width 0 is skipped, because its frame would still cover two columns.
        if (area.width > 0 && contains(framed(area), x, y)) return pane;
    }
    return std::nullopt;
}

std::optional<std::size_t> row_at(const App& app, Focus pane, int y) {
    std::size_t offset = 0;
    std::size_t count = 0;
    termkit::core::Rect area;
    if (pane == Focus::Snapshots) {
        offset = app.snapshot_list.offset;
        count = snapshot_count(app);
        area = app.panes.snapshots;
    } else if (pane == Focus::Files && app.tree) {
        offset = app.tree->tree.offset;
        count = app.tree->tree.visible.size();
        area = app.panes.files;
    } else {
        return std::nullopt;
    }
    // Borders belong to the pane in pane_at, but they hold no row.
    if (y < area.y || y >= area.y + area.height) return std::nullopt;
    // With offset 20 and the area starting at y = 3, a hit at y = 5 is row 22. The check against
    // the count then rejects the blank space below a short list.
    const std::size_t row = offset + static_cast<std::size_t>(y - area.y);
    if (row >= count) return std::nullopt;
    return row;
}

}  // namespace cofferlens::app
