#pragma once
// Finding nodes of a tree by a piece of their name, over the whole tree (collapsed parts too).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cofferlens/src/tree/tree.hpp"

namespace cofferlens::tree {

// The lower-cased names of every node, laid out in display order (pre-order over the sorted
// children) in one text, so a search is one scan of that text. Build it again after the tree
// is sorted in another order.
class NameIndex {
public:
    explicit NameIndex(const Tree& tree);

    // The nodes whose name contains `query`, compared with the tree's Unicode lower-casing, in
    // display order. An empty query matches nothing.
    std::vector<NodeIndex> find(std::string_view query) const;

    // The same for a query that extends the one `previous` was found with: only those are
    // looked at again.
    std::vector<NodeIndex> narrow(const std::vector<NodeIndex>& previous, std::string_view query) const;

    // The node's place in display order (0 for the first child of the root).
    std::size_t rank(NodeIndex node) const { return rank_[node]; }
    SortOrder order() const { return order_; }

private:
    std::string_view lowered(std::size_t rank) const;

    SortOrder order_;
    std::string text_;                   // "/name/name/…/": names in display order, "/" between
    std::vector<std::uint32_t> starts_;  // per rank: where the name starts in text_
    std::vector<NodeIndex> nodes_;       // per rank
    std::vector<std::uint32_t> rank_;    // per node index; the root's is unused
};

// Opens every ancestor of `node` that is closed, so its row is visible, and returns the ones it
// opened (for undoing). The visible rows are rebuilt when anything opened.
std::vector<NodeIndex> reveal(Tree& tree, NodeIndex node);

// The match after (or before, for `backwards`) `rank` in display order among `matches`
// (sorted by rank), wrapping around; `wrapped` tells whether it did.
struct NextMatch {
    NodeIndex node;
    bool wrapped;
};
std::optional<NextMatch> next_match(const NameIndex& index, const std::vector<NodeIndex>& matches, std::size_t rank,
                                    bool backwards);

}  // namespace cofferlens::tree
