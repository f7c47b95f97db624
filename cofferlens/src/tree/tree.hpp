#pragma once
// The file tree of one snapshot as an expandable outline: all nodes in one flat list
// addressed by index (0 is the root), the visible rows and the selected row.
//
// Node names and paths are views into text owned by the Tree, so a Tree can be moved but not
// copied, and a Node is only valid while its Tree lives.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "cofferlens/src/tree/text_arena.hpp"

namespace cofferlens::tree {

using NodeIndex = std::uint32_t;

struct Node {
    std::string_view name;              // one path component; empty for the root
    std::string_view path;              // "/a/b/c": the restore include path; empty for the root
    std::optional<std::uint64_t> size;  // absent for implicit directories and the root
    std::optional<NodeIndex> parent;    // absent only for the root
    std::vector<NodeIndex> children;    // in display order once sorted
    bool is_dir = false;
    bool expanded = false;
};

struct VisibleRow {
    NodeIndex node;
    std::size_t depth;  // 0 for children of the root

    bool operator==(const VisibleRow&) const = default;
};

struct Tree {
    Tree();
    Tree(Tree&&) noexcept = default;
    Tree& operator=(Tree&&) noexcept = default;
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    std::vector<Node> nodes;
    std::vector<VisibleRow> visible;
    std::size_t selected = 0;  // index into visible
    std::size_t offset = 0;    // first visible row shown; the drawing keeps the selection in view
    TextArena text;

    // Recomputes visible from the expansion flags; pulls selected back into range.
    void rebuild_visible();
    // Appends the node's row and, when it is expanded, its visible descendants.
    void push_visible(NodeIndex index, std::size_t depth);

    // These act on the node of the selected row and do nothing without a valid selection.
    void expand_selected();
    void collapse_selected();  // an open directory closes; otherwise select the parent row
    void toggle_selected();
};

// Orders the children of nodes[index] and of all its descendants: directories first, then
// by lower-cased name, ties in insertion order.
void sort_recursive(std::vector<Node>& nodes, NodeIndex index);

}  // namespace cofferlens::tree
