/*
 * Searching runs over one lower-cased text instead of over the nodes. The constructor lays out
 * that text together with tables that lead from a text position to a rank and between rank and
 * node, and find, narrow and next_match all depend on the ranks following display order. Results
 * therefore come out sorted by rank, which narrow preserves and next_match needs for its binary
 * search. reveal is separate: it changes the tree so that a match found inside closed directories
 * gets a row.
 */
#include "cofferlens/src/tree/search.hpp"

#include <algorithm>
#include <cstring>

#include "cofferlens/src/tree/lower_case.hpp"

namespace cofferlens::tree {
namespace {

std::string lowered_query(std::string_view query) {
    std::string out;
    lower_case(query, out);
    return out;
}

}  // namespace

// For children "Docs" and "a" the text becomes "/docs/a/" with starts 1 and 6. The root has no
// entry. The text is a copy, so the index keeps no views into the tree.
NameIndex::NameIndex(const Tree& tree) : order_(tree.order) {
    const auto& nodes = tree.nodes;
    nodes_.reserve(nodes.size());
    starts_.reserve(nodes.size());
    rank_.assign(nodes.size(), 0);
    text_.reserve(nodes.size() * 16);
    text_ += '/';
    std::string lower;
    // Pre-order with an explicit stack, children pushed in reverse to come out in order.
    std::vector<NodeIndex> pending(nodes[0].children.rbegin(), nodes[0].children.rend());
    while (!pending.empty()) {
        const NodeIndex at = pending.back();
        pending.pop_back();
        rank_[at] = static_cast<std::uint32_t>(nodes_.size());
        nodes_.push_back(at);
        starts_.push_back(static_cast<std::uint32_t>(text_.size()));
        const std::string_view name = nodes[at].name;
        if (is_lower_ascii(name)) {
            text_ += name;
        } else {
            lower_case(name, lower);
            text_ += lower;
        }
        text_ += '/';
        const auto& children = nodes[at].children;
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
}

std::string_view NameIndex::lowered(std::size_t rank) const {
    const std::size_t start = starts_[rank];
    // The next start minus one drops the separator, and the last name ends before the closing "/".
    // In "/docs/a/" rank 0 spans 1 to 5 and rank 1 spans 6 to 7.
    const std::size_t end = rank + 1 < starts_.size() ? starts_[rank + 1] - 1 : text_.size() - 1;
    return std::string_view(text_).substr(start, end - start);
}

std::vector<NodeIndex> NameIndex::find(std::string_view query) const {
    const std::string needle = lowered_query(query);
    std::vector<NodeIndex> out;
    // Names hold no "/", so a query with one matches nothing, and no hit spans two names.
    if (needle.empty() || needle.find('/') != std::string::npos) return out;
    const char* const begin = text_.data();
    const char* const end = begin + text_.size();
    const char* at = begin;
    std::size_t rank = 0;
    while (at < end) {
        const void* hit = memmem(at, static_cast<std::size_t>(end - at), needle.data(), needle.size());
        if (hit == nullptr) break;
        const auto offset = static_cast<std::size_t>(static_cast<const char*>(hit) - begin);
        // The name holding the hit is the last one that starts at or before it; hits only move
        // forward, so the walk does too.
        while (rank + 1 < starts_.size() && starts_[rank + 1] <= offset) ++rank;
        out.push_back(nodes_[rank]);
        // One entry per name: go on after this name's separator.
        at = rank + 1 < starts_.size() ? begin + starts_[rank + 1] : end;
    }
    return out;
}

std::vector<NodeIndex> NameIndex::narrow(const std::vector<NodeIndex>& previous, std::string_view query) const {
    // The query is lowered in the same way as the names, or capitals in it would never match.
    const std::string needle = lowered_query(query);
    std::vector<NodeIndex> out;
    if (needle.empty()) return out;
    for (const NodeIndex node : previous) {
        // A longer query can only lose matches, so testing the previous ones is enough, and their
        // order is kept.
        if (lowered(rank_[node]).find(needle) != std::string_view::npos) out.push_back(node);
    }
    return out;
}

std::vector<NodeIndex> reveal(Tree& tree, NodeIndex node) {
    std::vector<NodeIndex> opened;
    // The walk starts at the parent and stops before the root, so the node's own open state is
    // untouched. Ancestors are recorded from the nearest upwards.
    for (auto parent = tree.nodes[node].parent; parent && *parent != 0; parent = tree.nodes[*parent].parent) {
        Node& ancestor = tree.nodes[*parent];
        if (!ancestor.expanded) {
            ancestor.expanded = true;
            opened.push_back(*parent);
        }
    }
    if (!opened.empty()) tree.rebuild_visible();
    return opened;
}

std::optional<NextMatch> next_match(const NameIndex& index, const std::vector<NodeIndex>& matches, std::size_t rank,
                                    bool backwards) {
    if (matches.empty()) return std::nullopt;
    const auto by_rank = [&](NodeIndex node, std::size_t r) { return index.rank(node) < r; };
    if (!backwards) {
        // Searching for rank + 1 leaves out a match at the current place. With matches at ranks 2,
        // 5 and 9, going on from 5 gives 9, and from 9 wraps to 2.
        auto it = std::lower_bound(matches.begin(), matches.end(), rank + 1, by_rank);
        if (it == matches.end()) return NextMatch{matches.front(), true};
        return NextMatch{*it, false};
    }
    // This finds the first match not before `rank`, so the one ahead of it is the answer. With
    // ranks 2, 5 and 9, going back from 5 gives 2, and from 2 wraps to 9.
    auto it = std::lower_bound(matches.begin(), matches.end(), rank, by_rank);
    if (it == matches.begin()) return NextMatch{matches.back(), true};
    return NextMatch{*std::prev(it), false};
}

}  // namespace cofferlens::tree
