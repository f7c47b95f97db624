#include "cofferlens/src/tree/tree.hpp"

#include <algorithm>
#include <string>

#include "cofferlens/src/tree/lower_case.hpp"

namespace cofferlens::tree {
namespace {

// The node index of `piece` among the children of `parent`, or nothing. Child names are
// unique, so scanning from the back finds the same child as scanning from the front, and
// sooner for restic's depth-first listing order.
std::optional<NodeIndex> find_child(const std::vector<Node>& nodes, NodeIndex parent, std::string_view piece,
                                    std::uint32_t hash) {
    const Node& node = nodes[parent];
    const auto& children = node.children;
    if (children.empty() || (node.children_ascending && piece > nodes[children.back()].name)) return std::nullopt;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        const Node& child = nodes[*it];
        if (child.name_hash == hash && child.name == piece) return *it;
    }
    return std::nullopt;
}

// FNV-1a.
std::uint32_t hash_name(std::string_view name) {
    std::uint32_t hash = 2166136261u;
    for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash;
}

bool is_lower_ascii(std::string_view name) {
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80; });
}

// "/a/b": a leading slash, no empty piece, no trailing slash.
bool is_normal(std::string_view path) {
    if (path.size() < 2 || path.front() != '/' || path.back() == '/') return false;
    return path.find("//") == std::string_view::npos;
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

void insert(Tree& tree, std::string_view path, bool is_dir, std::optional<std::uint64_t> size) {
    // The path without empty pieces ("/a/b" for "a//b/"); restic's paths are already so.
    std::string rebuilt;
    std::string_view normal = path;
    if (!is_normal(path)) {
        rebuilt.reserve(path.size() + 1);
        for (std::size_t pos = 0; pos < path.size();) {
            const auto slash = path.find('/', pos);
            const auto end = slash == std::string_view::npos ? path.size() : slash;
            if (end > pos) {
                rebuilt += '/';
                rebuilt.append(path.substr(pos, end - pos));
            }
            pos = end + 1;
        }
        normal = rebuilt;
    }
    if (normal.empty()) return;

    auto& nodes = tree.nodes;
    NodeIndex current = 0;
    std::string_view stored;  // the stored copy of `normal`, made when the first node is new
    for (std::size_t start = 1; start <= normal.size();) {
        auto end = normal.find('/', start);
        if (end == std::string_view::npos) end = normal.size();
        const bool last = end == normal.size();
        const std::string_view piece = normal.substr(start, end - start);
        const std::uint32_t hash = hash_name(piece);
        if (const auto found = find_child(nodes, current, piece, hash)) {
            current = *found;
        } else {
            if (stored.empty()) stored = tree.text.store(normal);
            Node node;
            node.path = stored.substr(0, end);
            node.name = stored.substr(start, end - start);
            node.parent = current;
            node.is_dir = !last || is_dir;
            node.name_hash = hash;
            const auto index = static_cast<NodeIndex>(nodes.size());
            nodes.push_back(std::move(node));
            Node& parent = nodes[current];
            if (!parent.children.empty() && nodes[parent.children.back()].name > piece)
                parent.children_ascending = false;
            parent.children.push_back(index);
            current = index;
        }
        start = end + 1;
    }
    nodes[current].is_dir = is_dir;
    nodes[current].size = size;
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
        if (children.size() > 1) nodes[at].children_ascending = false;  // display order now
        for (const NodeIndex child : nodes[at].children) {
            if (!nodes[child].children.empty()) pending.push_back(child);
        }
    }
}

Tree build(std::span<const restic::LsLine> lines) {
    Tree tree;
    tree.nodes.reserve(lines.size() + 1);
    for (const auto& line : lines) {
        if (line.struct_type != "node" || !line.path) continue;
        insert(tree, *line.path, line.type == "dir", line.size);
    }
    sort_recursive(tree.nodes, 0);
    tree.rebuild_visible();
    return tree;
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
