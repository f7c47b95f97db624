/*
 * Keeps one set of marked paths per snapshot id in app.marks and turns such a set into the paths a
 * restore includes. Taking off the last mark leaves an empty set in the map, so the lookups go
 * through marks_of, which reports an empty set as none. Clearing takes two steps: a flag is raised
 * to ask, and the next answer lowers it whatever the key.
 */
#include "cofferlens/src/app/marks.hpp"

#include "cofferlens/src/app/compare.hpp"
#include "cofferlens/src/app/format.hpp"

namespace cofferlens::app {
namespace {

// Whether a marked directory holds `path` ("/a" holds "/a/b", not "/ab").
bool inside_marked_directory(const MarkSet& marks, std::string_view path) {
    // Cuts at one slash after another from the right: for "/a/b/c" it looks up "/a/b", then "/a".
    // Stopping at position 0 also keeps slash - 1 from wrapping.
    for (auto slash = path.rfind('/'); slash != std::string_view::npos && slash > 0;
         slash = path.rfind('/', slash - 1)) {
        const auto parent = marks.find(path.substr(0, slash));
        if (parent != marks.end() && parent->second.is_dir) return true;
    }
    return false;
}

const MarkSet* marks_of(const App& app, const std::string& snapshot_id) {
    const auto found = app.marks.find(snapshot_id);
    return found == app.marks.end() || found->second.empty() ? nullptr : &found->second;
}

}  // namespace

void toggle_mark(App& app) {
    if (!app.tree || app.focus != Focus::Files) return;
    tree::Tree& tree = app.tree->tree;
    if (tree.selected >= tree.visible.size()) return;
    if (selected_is_removed(app)) {
        app.status = "a removed entry is not in this snapshot: restore it from the older one";
        return;
    }
    // The selection counts visible rows, not nodes, so the row's node index leads to the entry.
    const tree::Node& node = tree.nodes[tree.visible[tree.selected].node];
    MarkSet& marks = app.marks[app.tree->snapshot_id];
    if (const auto marked = marks.find(node.path); marked != marks.end()) {
        marks.erase(marked);
    } else {
        // The size and directory flag are stored with the path, so sums and nesting need no loaded
        // tree.
        marks.emplace(std::string(node.path), MarkedItem{node.total, node.is_dir});
    }
    if (tree.selected + 1 < tree.visible.size()) ++tree.selected;
}

const MarkSet* shown_marks(const App& app) { return app.tree ? marks_of(app, app.tree->snapshot_id) : nullptr; }

const MarkSet* selected_marks(const App& app) {
    const restic::Snapshot* snapshot = app.selected_snapshot();
    return snapshot ? marks_of(app, snapshot->short_id) : nullptr;
}

std::vector<std::string> paths_to_restore(const MarkSet& marks) {
    std::vector<std::string> paths;
    for (const auto& [path, item] : marks) {
        if (!inside_marked_directory(marks, path)) paths.push_back(path);
    }
    return paths;
}

std::string marks_summary(const MarkSet& marks) {
    std::uint64_t bytes = 0;
    // With "/a" (10 MiB, a directory) and "/a/b" (4 MiB) marked, the text counts 2 marks but 10
    // MiB. The lookup always succeeds, as the paths come from this set.
    for (const auto& path : paths_to_restore(marks)) bytes += marks.find(path)->second.bytes;
    return std::to_string(marks.size()) + " marked, " + size_text(bytes);
}

void ask_to_clear_marks(App& app) {
    if (app.focus == Focus::Files && shown_marks(app) != nullptr) app.asking_clear_marks = true;
}

void answer_clear_marks(App& app, const termkit::core::KeyEvent& key) {
    app.asking_clear_marks = false;
    const bool yes = key.code == termkit::core::KeyCode::Char && (key.ch == U'y' || key.ch == U'Y');
    if (yes && app.tree) app.marks.erase(app.tree->snapshot_id);
}

}  // namespace cofferlens::app
