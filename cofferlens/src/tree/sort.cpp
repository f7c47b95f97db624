#include "cofferlens/src/tree/sort.hpp"

#include <algorithm>
#include <string>

#include "cofferlens/src/tree/lower_case.hpp"

namespace cofferlens::tree {
namespace {

// Stably orders one child list: directories first, then by lower-cased name.
void sort_by_name(std::vector<Node>& nodes, std::vector<NodeIndex>& children) {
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

// Applies `sort_one` to every child list below `index`. An explicit stack: a path of any depth
// is walked without deep recursion, and each list is sorted on its own, so the visiting order
// does not change the result.
template <typename SortOne>
void for_each_child_list(std::vector<Node>& nodes, NodeIndex index, SortOne sort_one) {
    std::vector<NodeIndex> pending{index};
    while (!pending.empty()) {
        const NodeIndex at = pending.back();
        pending.pop_back();
        auto& children = nodes[at].children;
        sort_one(children);
        for (const NodeIndex child : children) {
            if (!nodes[child].children.empty()) pending.push_back(child);
        }
    }
}

}  // namespace

SortOrder next_order(SortOrder order) {
    switch (order) {
        case SortOrder::Name: return SortOrder::Size;
        case SortOrder::Size: return SortOrder::Time;
        case SortOrder::Time: return SortOrder::Name;
    }
    return SortOrder::Name;
}

std::string_view order_name(SortOrder order) {
    switch (order) {
        case SortOrder::Name: return "name";
        case SortOrder::Size: return "size";
        case SortOrder::Time: return "time";
    }
    return "name";
}

void sort_tree(Tree& tree, SortOrder order) {
    const std::optional<NodeIndex> selected =
        tree.selected < tree.visible.size() ? std::optional(tree.visible[tree.selected].node) : std::nullopt;
    auto& nodes = tree.nodes;
    for_each_child_list(nodes, 0, [&](std::vector<NodeIndex>& children) {
        sort_by_name(nodes, children);
        if (order == SortOrder::Size) {
            std::stable_sort(children.begin(), children.end(),
                             [&](NodeIndex a, NodeIndex b) { return nodes[a].total > nodes[b].total; });
        } else if (order == SortOrder::Time) {
            std::stable_sort(children.begin(), children.end(),
                             [&](NodeIndex a, NodeIndex b) { return nodes[a].mtime > nodes[b].mtime; });
        }
    });
    tree.order = order;
    tree.rebuild_visible();
    if (selected) {
        if (const auto row = tree.row_of(*selected)) tree.selected = *row;
    }
}

}  // namespace cofferlens::tree
