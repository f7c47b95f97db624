#include "cofferlens/src/tree/builder.hpp"

#include <string>

#include "cofferlens/src/restic/timestamp.hpp"
#include "cofferlens/src/tree/sort.hpp"

namespace cofferlens::tree {
namespace {

// FNV-1a.
std::uint32_t hash_name(std::string_view name) {
    std::uint32_t hash = 2166136261u;
    for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash;
}

// "/a/b": a leading slash, no empty piece, no trailing slash.
bool is_normal(std::string_view path) {
    if (path.size() < 2 || path.front() != '/' || path.back() == '/') return false;
    return path.find("//") == std::string_view::npos;
}

}  // namespace

Builder::Builder(std::size_t expected_nodes) {
    tree_.nodes.reserve(expected_nodes + 1);
    name_hashes_.reserve(expected_nodes + 1);
    children_ascending_.reserve(expected_nodes + 1);
    name_hashes_.push_back(0);  // the root
    children_ascending_.push_back(true);
}

// The node index of `piece` among the children of `parent`, or nothing. Child names are
// unique, so scanning from the back finds the same child as scanning from the front, and
// sooner for restic's depth-first listing order.
std::optional<NodeIndex> Builder::find_child(NodeIndex parent, std::string_view piece, std::uint32_t hash) const {
    const auto& nodes = tree_.nodes;
    const auto& children = nodes[parent].children;
    if (children.empty() || (children_ascending_[parent] && piece > nodes[children.back()].name)) {
        return std::nullopt;
    }
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (name_hashes_[*it] == hash && nodes[*it].name == piece) return *it;
    }
    return std::nullopt;
}

NodeIndex Builder::add_child(NodeIndex parent, Node node, std::uint32_t hash) {
    auto& nodes = tree_.nodes;
    const auto index = static_cast<NodeIndex>(nodes.size());
    auto& children = nodes[parent].children;
    if (!children.empty() && nodes[children.back()].name > node.name) children_ascending_[parent] = false;
    children.push_back(index);
    nodes.push_back(std::move(node));
    name_hashes_.push_back(hash);
    children_ascending_.push_back(true);
    return index;
}

std::optional<NodeIndex> Builder::insert(std::string_view path, bool is_dir, std::optional<std::uint64_t> size,
                                         std::int64_t mtime) {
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
    if (normal.empty()) return std::nullopt;

    NodeIndex current = 0;
    std::string_view stored;  // the stored copy of `normal`, made when the first node is new
    for (std::size_t start = 1; start <= normal.size();) {
        auto end = normal.find('/', start);
        if (end == std::string_view::npos) end = normal.size();
        const std::string_view piece = normal.substr(start, end - start);
        const std::uint32_t hash = hash_name(piece);
        if (const auto found = find_child(current, piece, hash)) {
            current = *found;
            // Something lies below it, so it is a directory whatever its own record said.
            if (end != normal.size()) tree_.nodes[current].is_dir = true;
        } else {
            if (stored.empty()) stored = tree_.text.store(normal);
            Node node;
            node.path = stored.substr(0, end);
            node.name = stored.substr(start, end - start);
            node.parent = current;
            node.is_dir = end != normal.size() || is_dir;
            current = add_child(current, std::move(node), hash);
        }
        start = end + 1;
    }
    Node& node = tree_.nodes[current];
    node.is_dir = is_dir || !node.children.empty();
    node.size = size;
    node.mtime = mtime;
    return current;
}

Tree Builder::finish() && {
    name_hashes_ = {};
    children_ascending_ = {};
    auto& nodes = tree_.nodes;
    // A child always comes after its parent, so walking backwards finishes every node's sums
    // before they are added to its parent.
    for (std::size_t i = nodes.size(); i-- > 1;) {
        Node& node = nodes[i];
        node.children.shrink_to_fit();
        if (!node.is_dir) {
            node.total += node.size.value_or(0);
            node.files += 1;
        }
        Node& parent = nodes[*node.parent];
        parent.total += node.total;
        parent.files += node.files;
    }
    sort_tree(tree_, SortOrder::Name);
    return std::move(tree_);
}

Tree build(std::span<const restic::LsLine> lines) {
    Builder builder(lines.size());
    for (const auto& line : lines) {
        if (line.struct_type != "node" || !line.path) continue;
        builder.insert(*line.path, line.type == "dir", line.size,
                       line.mtime ? restic::unix_seconds(*line.mtime).value_or(no_time) : no_time);
    }
    return std::move(builder).finish();
}

}  // namespace cofferlens::tree
