/*
 * Keeps the rows of the outline in step with the nodes. Opening or closing changes the expanded
 * flag of one node and then rebuilds the rows from the flags, starting at the children of the
 * root. The selection is a row number, so it means the same node only while the rows above it stay
 * the same. row_of leads from a node back to its row and reads the rows as they were last built.
 */
#include "cofferlens/src/tree/tree.hpp"

#include <algorithm>

namespace cofferlens::tree {

Tree::Tree() {
    Node root;
    root.is_dir = true;
    root.expanded = true;
    nodes.push_back(std::move(root));
}

// Stops at a file, at an empty directory, at one with several children and at one whose single
// child is a file. With z a file in /x/y/z, x leads to y.
NodeIndex chain_end(const std::vector<Node>& nodes, NodeIndex index) {
    while (nodes[index].is_dir && nodes[index].children.size() == 1 && nodes[nodes[index].children[0]].is_dir) {
        index = nodes[index].children[0];
    }
    return index;
}

void Tree::push_visible(NodeIndex index, std::uint32_t depth) {
    // Rows still to push as (first node of the row, depth), in reverse order.
    std::vector<std::pair<NodeIndex, std::uint32_t>> pending{{index, depth}};
    // An explicit stack takes the place of recursion, so a very deep tree cannot overflow the call
    // stack.
    while (!pending.empty()) {
        const auto [head, row_depth] = pending.back();
        pending.pop_back();
        const NodeIndex last = chain_end(nodes, head);
        visible.push_back({last, head, row_depth});
        const Node& node = nodes[last];
        // Just the flag of the chain's last directory counts here; those of the directories above
        // it in the chain are not looked at.
        if (!node.expanded) continue;
        // Children are pushed last to first, so the first is popped next and its whole subtree is
        // listed before its sibling.
        for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) {
            if (!is_hidden(*it)) pending.emplace_back(*it, row_depth + 1);
        }
    }
}

std::optional<std::size_t> Tree::row_of(NodeIndex index) const {
    // A node inside a chain is shown by the chain's row, which ends at its chain_end.
    const NodeIndex last = nodes[index].is_dir ? chain_end(nodes, index) : index;
    const auto row = std::find_if(visible.begin(), visible.end(), [&](const VisibleRow& r) { return r.node == last; });
    if (row == visible.end()) return std::nullopt;
    return static_cast<std::size_t>(row - visible.begin());
}

void Tree::rebuild_visible() {
    visible.clear();
    for (const NodeIndex child : nodes[0].children) {
        if (!is_hidden(child)) push_visible(child, 0);
    }
    if (visible.empty()) {
        selected = 0;
    } else if (selected >= visible.size()) {
        selected = visible.size() - 1;
    }
}

void Tree::expand_selected() {
    if (selected >= visible.size()) return;
    Node& node = nodes[visible[selected].node];
    if (!node.is_dir || node.expanded) return;
    node.expanded = true;
    rebuild_visible();
}

void Tree::toggle_selected() {
    if (selected >= visible.size()) return;
    Node& node = nodes[visible[selected].node];
    if (!node.is_dir) return;
    node.expanded = !node.expanded;
    rebuild_visible();
}

void Tree::collapse_selected() {
    if (selected >= visible.size()) return;
    Node& node = nodes[visible[selected].node];
    if (node.is_dir && node.expanded) {
        node.expanded = false;
        rebuild_visible();
        return;
    }
    // The parent row is the one above the row's first node.
    const Node& head = nodes[visible[selected].head];
    // Node 0 has no row, so a row at the top level has no parent row to go to.
    if (!head.parent || *head.parent == 0) return;
    if (const auto row = row_of(*head.parent)) selected = *row;
}

std::optional<NodeIndex> Tree::node_at(std::string_view path) const {
    NodeIndex at = 0;
    for (std::size_t start = 0; start < path.size();) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view piece = path.substr(start, end - start);
        start = end + 1;
        // Leading, doubled and trailing slashes give empty pieces, so "//a/" finds the same node
        // as "/a".
        if (piece.empty()) continue;
        const auto& children = nodes[at].children;
        const auto child =
            std::find_if(children.begin(), children.end(), [&](NodeIndex c) { return nodes[c].name == piece; });
        if (child == children.end()) return std::nullopt;
        at = *child;
    }
    return at;
}

}  // namespace cofferlens::tree
