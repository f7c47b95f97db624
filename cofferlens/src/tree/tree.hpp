#pragma once
// The file tree of one snapshot as an expandable outline: all nodes in one flat list
// addressed by index (0 is the root), the visible rows and the selected row.
//
// Node names and paths are views into text owned by the Tree, so a Tree can be moved but not
// copied, and a Node is only valid while its Tree lives.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "cofferlens/src/tree/text_arena.hpp"

namespace cofferlens::tree {

using NodeIndex = std::uint32_t;

enum class SortOrder {
    Name,  // directories first, then by lower-cased name
    Size,  // largest first (a directory by its total), ties by name
    Time,  // newest modification first, unknown times last, ties by name
};

// Seconds since the Unix epoch; no_time when restic gave no modification time.
inline constexpr std::int64_t no_time = INT64_MIN;

struct Node {
    std::string_view name;              // one path component; empty for the root
    std::string_view path;              // "/a/b/c": the restore include path; empty for the root
    std::optional<std::uint64_t> size;  // absent for implicit directories and the root
    std::optional<NodeIndex> parent;    // absent only for the root
    std::vector<NodeIndex> children;    // in display order once sorted
    std::uint64_t total = 0;            // a directory's bytes in all files below it; a file's size
    std::int64_t mtime = no_time;
    std::uint32_t files = 0;  // files below a directory; 1 for a file
    bool is_dir = false;
    bool expanded = false;
};

// One row of the outline. A directory whose only child is a directory shares its row with that
// child ("a/b/c/"): the row runs from `head` down to `node`, the last of the chain, which is the
// one the row selects, opens and restores.
struct VisibleRow {
    NodeIndex node;
    NodeIndex head;
    std::uint32_t depth;  // 0 for children of the root

    bool operator==(const VisibleRow&) const = default;
};

// The last directory of the chain of single-directory children that starts at `index`.
NodeIndex chain_end(const std::vector<Node>& nodes, NodeIndex index);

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
    SortOrder order = SortOrder::Name;
    TextArena text;
    // Per node while a filter is on (see compare.hpp): the nodes left out of the rows. Empty:
    // every node is shown.
    std::vector<bool> hidden;

    // Recomputes visible from the expansion flags; pulls selected back into range.
    void rebuild_visible();
    // Appends the row that starts at the node and, when it is expanded, its visible descendants.
    void push_visible(NodeIndex index, std::uint32_t depth);
    bool is_hidden(NodeIndex index) const { return !hidden.empty() && hidden[index]; }
    // The node at "/a/b", if there is one; the root for "" and "/".
    std::optional<NodeIndex> node_at(std::string_view path) const;
    // The visible row that shows `index` (also inside a chain), if any.
    std::optional<std::size_t> row_of(NodeIndex index) const;

    // These act on the node of the selected row and do nothing without a valid selection.
    void expand_selected();
    void collapse_selected();  // an open directory closes; otherwise select the parent row
    void toggle_selected();
};

}  // namespace cofferlens::tree
