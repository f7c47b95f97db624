#pragma once
// Building a Tree from a listing: paths arrive one by one, parents implicitly.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "cofferlens/src/restic/records.hpp"
#include "cofferlens/src/tree/tree.hpp"

namespace cofferlens::tree {

class Builder {
public:
    // Room for `expected_nodes` is reserved up front.
    explicit Builder(std::size_t expected_nodes = 0);

    // Adds one path (slash-separated, empty pieces ignored) with implicit parent directories;
    // the last node takes the directory flag, size and modification time given. Returns that
    // node; nothing for a path without pieces.
    std::optional<NodeIndex> insert(std::string_view path, bool is_dir, std::optional<std::uint64_t> size,
                                    std::int64_t mtime = no_time);

    // The tree sorted by name, each directory's total size and file count summed, its visible
    // rows built and the first row selected.
    Tree finish() &&;

private:
    std::optional<NodeIndex> find_child(NodeIndex parent, std::string_view piece, std::uint32_t hash) const;
    NodeIndex add_child(NodeIndex parent, Node node, std::uint32_t hash);

    Tree tree_;
    // Per node, only while building: the name's hash lets a lookup skip siblings without
    // comparing names; restic lists each directory's entries in ascending byte order, so while
    // a node's children stay ascending a name above the last one is new without a scan.
    std::vector<std::uint32_t> name_hashes_;
    std::vector<bool> children_ascending_;
};

// A complete, sorted tree of the "node" records that have a path; modification times that are
// not RFC 3339 count as unknown.
Tree build(std::span<const restic::LsLine> lines);

}  // namespace cofferlens::tree
