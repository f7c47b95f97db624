#pragma once
// The file tree of one snapshot as an expandable outline: all nodes in one flat list
// addressed by index (0 is the root), the visible rows and the selected row.
//
// Node names and paths are views into text owned by the Tree, so a Tree can be moved but not
// copied, and a Node is only valid while its Tree lives.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "cofferlens/src/restic/records.hpp"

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
    // Kept for building: restic lists each directory's entries in ascending byte order, so a
    // name above the last child's is new without looking at the other children.
    bool children_ascending = true;
    std::uint32_t name_hash = 0;  // lets building skip siblings without comparing names
};

struct VisibleRow {
    NodeIndex node;
    std::size_t depth;  // 0 for children of the root

    bool operator==(const VisibleRow&) const = default;
};

// Append-only storage for node texts; blocks never move, so views into them stay valid.
class TextArena {
public:
    std::string_view store(std::string_view text);
    std::size_t bytes_reserved() const { return reserved_; }

private:
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t used_ = 0;      // bytes used in the last block
    std::size_t capacity_ = 0;  // size of the last block
    std::size_t reserved_ = 0;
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

// A complete, sorted tree of the "node" records that have a path, visible rows built,
// the first row selected.
Tree build(std::span<const restic::LsLine> lines);

// Adds one path (slash-separated, empty pieces ignored) with implicit parent directories;
// the last node takes the directory flag and size given.
void insert(Tree& tree, std::string_view path, bool is_dir, std::optional<std::uint64_t> size);

// Orders the children of nodes[index] and of all its descendants: directories first, then
// by lower-cased name, ties in insertion order.
void sort_recursive(std::vector<Node>& nodes, NodeIndex index);

}  // namespace cofferlens::tree
