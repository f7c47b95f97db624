/*
 * Two snapshots are merged into one tree by inserting the newer entries first and the removed ones
 * after them, while a list of node and change pairs grows alongside. Both compare functions end in
 * finish, which turns that list into one marker per node, counts the markers and takes removed
 * sizes back out of the directories above. change_of reads a diff modifier, and change_between
 * stands in for it when there are just two listings. show_changed_only works later on the finished
 * result and needs markers indexed like the tree it is given.
 */
#include "cofferlens/src/tree/compare.hpp"

#include <string>
#include <unordered_map>

#include "cofferlens/src/restic/timestamp.hpp"
#include "cofferlens/src/tree/builder.hpp"

namespace cofferlens::tree {
namespace {

// A listing can hold records that are no entries, such as a snapshot header. Callers dereference
// the path after this check, so both conditions are needed.
bool is_node(const restic::LsLine& line) { return line.struct_type == "node" && line.path.has_value(); }

std::int64_t mtime_of(const restic::LsLine& line) {
    return line.mtime ? restic::unix_seconds(*line.mtime).value_or(no_time) : no_time;
}

// Builds the tree from what was inserted, takes the removed entries out of the totals of the
// directories that hold them and counts the markers.
ComparedTree finish(Builder builder, const std::vector<std::pair<NodeIndex, Change>>& marked) {
    // The indices in `marked` came from insert, so they must still name the same nodes after
    // finishing. Sorting reorders the child lists and leaves the nodes in place.
    ComparedTree out{std::move(builder).finish(), {}};
    Tree& tree = out.tree;
    Changes& changes = out.changes;
    changes.of_node.assign(tree.nodes.size(), Change::none);
    for (const auto& [node, change] : marked) changes.of_node[node] = change;
    for (NodeIndex i = 1; i < tree.nodes.size(); ++i) {
        const Change change = changes.of_node[i];
        if (change == Change::added) ++changes.counts.added;
        if (change == Change::modified) ++changes.counts.modified;
        if (change != Change::removed) continue;
        ++changes.counts.removed;
        const Node& node = tree.nodes[i];
        // A removed directory's own totals (of what was removed below it) stay for its row.
        if (changes.of_node[*node.parent] == Change::removed) continue;
        // A removed entry under a removed parent is already part of that parent's total, so the
        // check above skips it. With /old (9 bytes, 1 file) holding /old/x, x is skipped and /old
        // takes 9 and 1 from the root once.
        for (auto up = node.parent; up; up = tree.nodes[*up].parent) {
            tree.nodes[*up].total -= node.total;
            tree.nodes[*up].files -= node.files;
        }
    }
    return out;
}

}  // namespace

Change change_of(std::string_view modifier, bool is_dir) {
    if (modifier == "+") return Change::added;
    if (modifier == "-") return Change::removed;
    // A modifier can join several letters, so this searches instead of comparing: "MU" is modified
    // because of its M, even for a directory.
    if (modifier.find('M') != std::string_view::npos || modifier.find('T') != std::string_view::npos) {
        return Change::modified;
    }
    return is_dir ? Change::none : Change::modified;
}

Change change_between(const restic::LsLine& older, const restic::LsLine& newer) {
    if (older.type != newer.type) return Change::modified;
    if (newer.type == "dir") return Change::none;
    return older.size != newer.size || older.mtime != newer.mtime ? Change::modified : Change::none;
}

ComparedTree compare_by_diff(std::span<const restic::LsLine> newer, std::span<const restic::DiffChange> diff) {
    std::unordered_map<std::string_view, const restic::DiffChange*> by_path;
    by_path.reserve(diff.size());
    // The keys view the paths held by `diff`, and emplace keeps the first line when a path occurs
    // twice.
    for (const auto& change : diff) by_path.emplace(change.path, &change);
    Builder builder(newer.size() + diff.size());
    std::vector<std::pair<NodeIndex, Change>> marked;
    for (const auto& line : newer) {
        if (!is_node(line)) continue;
        const bool is_dir = line.type == "dir";
        const auto node = builder.insert(*line.path, is_dir, line.size, mtime_of(line));
        const auto found = by_path.find(*line.path);
        if (!node || found == by_path.end()) continue;
        const Change change = change_of(found->second->modifier, is_dir);
        // An entry of the newer snapshot can be no removed one, whatever a line says.
        if (change != Change::none && change != Change::removed) marked.emplace_back(*node, change);
    }
    for (const auto& change : diff) {
        if (change_of(change.modifier, change.is_dir) != Change::removed) continue;
        // There is no size to pass here, so a removed file adds 0 bytes but still one file to the
        // directories above until finish takes it out.
        if (const auto node = builder.insert(change.path, change.is_dir, std::nullopt)) {
            marked.emplace_back(*node, Change::removed);
        }
    }
    return finish(std::move(builder), marked);
}

ComparedTree compare_by_listings(std::span<const restic::LsLine> older, std::span<const restic::LsLine> newer) {
    std::unordered_map<std::string_view, const restic::LsLine*> before;
    before.reserve(older.size());
    for (const auto& line : older) {
        if (is_node(line)) before.emplace(*line.path, &line);
    }
    Builder builder(older.size() + newer.size());
    std::vector<std::pair<NodeIndex, Change>> marked;
    for (const auto& line : newer) {
        if (!is_node(line)) continue;
        const auto node = builder.insert(*line.path, line.type == "dir", line.size, mtime_of(line));
        if (!node) continue;
        const auto found = before.find(*line.path);
        const Change change = found == before.end() ? Change::added : change_between(*found->second, line);
        // Erasing each match leaves just the paths that `newer` lacks, which is the filter the
        // last loop relies on.
        if (found != before.end()) before.erase(found);
        if (change != Change::none) marked.emplace_back(*node, change);
    }
    // What is left was only in the older snapshot, in its listing's order.
    for (const auto& line : older) {
        if (!is_node(line) || !before.contains(*line.path)) continue;
        if (const auto node = builder.insert(*line.path, line.type == "dir", line.size, mtime_of(line))) {
            marked.emplace_back(*node, Change::removed);
        }
    }
    return finish(std::move(builder), marked);
}

void show_changed_only(Tree& tree, const Changes& changes, bool on) {
    const std::optional<NodeIndex> selected =
        tree.selected < tree.visible.size() ? std::optional(tree.visible[tree.selected].node) : std::nullopt;
    // Cleared in both modes: when `on` is false the list stays empty, and nothing is hidden.
    tree.hidden.clear();
    if (on) {
        // A child comes after its parent, so walking backwards settles every node before its
        // parent is looked at.
        std::vector<bool> holds(tree.nodes.size(), false);
        // The condition tests i before the decrement, so the body runs from the last index down to
        // 1 and leaves out the root, which has no parent to mark.
        for (std::size_t i = tree.nodes.size(); i-- > 1;) {
            if (changes.of_node[i] != Change::none || holds[i]) holds[*tree.nodes[i].parent] = true;
        }
        tree.hidden.assign(tree.nodes.size(), false);
        for (std::size_t i = 1; i < tree.nodes.size(); ++i) {
            tree.hidden[i] = changes.of_node[i] == Change::none && !holds[i];
            // Nothing closes these directories again, so they are still open after the filter is
            // switched off.
            if (holds[i]) tree.nodes[i].expanded = true;
        }
    }
    tree.rebuild_visible();
    if (!selected) return;
    // A node that is now hidden has no row, and the selection then stays as rebuild_visible left
    // it.
    if (const auto row = tree.row_of(*selected)) tree.selected = *row;
}

}  // namespace cofferlens::tree
