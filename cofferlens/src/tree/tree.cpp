#include "cofferlens/src/tree/tree.hpp"

#include <algorithm>
#include <string>

#include "cofferlens/src/tree/lower_case.hpp"

namespace cofferlens::tree {
namespace {

bool is_lower_ascii(std::string_view name) {
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80; });
}

// Stably orders one child list: directories first, then by lower-cased name.
void sort_children(std::vector<Node>& nodes, std::vector<NodeIndex>& children) {
    if (children.size() < 2) return;
    struct Key {
        bool is_dir;
        std::string_view lower;  // the name itself when it is its own lower-case form
        NodeIndex node;
    };
    std::vector<Key> keys;
    std::vector<std::string> lowered;
    keys.reserve(children.size());
    lowered.reserve(children.size());  // never reallocates: views into it stay valid
    for (const NodeIndex child : children) {
        const std::string_view name = nodes[child].name;
        std::string_view key = name;
        if (!is_lower_ascii(name)) {
            lower_case(name, lowered.emplace_back());
            key = lowered.back();
        }
        keys.push_back(Key{nodes[child].is_dir, key, child});
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.is_dir != b.is_dir) return a.is_dir;
        return a.lower < b.lower;
    });
    for (std::size_t i = 0; i < keys.size(); ++i) children[i] = keys[i].node;
}

}  // namespace

Tree::Tree() {
    Node root;
    root.is_dir = true;
    root.expanded = true;
    nodes.push_back(std::move(root));
}

void sort_recursive(std::vector<Node>& nodes, NodeIndex index) {
    // An explicit stack: a path of any depth is walked without deep recursion. Each child
    // list is sorted on its own, so the visiting order does not change the result.
    std::vector<NodeIndex> pending{index};
    while (!pending.empty()) {
        const NodeIndex at = pending.back();
        pending.pop_back();
        auto& children = nodes[at].children;
        sort_children(nodes, children);
        children.shrink_to_fit();
        for (const NodeIndex child : nodes[at].children) {
            if (!nodes[child].children.empty()) pending.push_back(child);
        }
    }
}

void Tree::push_visible(NodeIndex index, std::size_t depth) {
    std::vector<VisibleRow> pending{{index, depth}};
    while (!pending.empty()) {
        const VisibleRow row = pending.back();
        pending.pop_back();
        visible.push_back(row);
        const Node& node = nodes[row.node];
        if (!node.expanded) continue;
        for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) {
            pending.push_back({*it, row.depth + 1});
        }
    }
}

void Tree::rebuild_visible() {
    visible.clear();
    for (const NodeIndex child : nodes[0].children) push_visible(child, 0);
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
    if (!node.parent || *node.parent == 0) return;
    const NodeIndex parent = *node.parent;
    const auto row =
        std::find_if(visible.begin(), visible.end(), [&](const VisibleRow& r) { return r.node == parent; });
    if (row != visible.end()) selected = static_cast<std::size_t>(row - visible.begin());
}

}  // namespace cofferlens::tree
