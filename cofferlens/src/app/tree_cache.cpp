/*
 * Keeps the entries ordered by last use and bytes_ equal to the sum of their recorded sizes;
 * whatever adds or removes an entry has to change both.
 */
#include "cofferlens/src/app/tree_cache.hpp"

#include <algorithm>

namespace cofferlens::app {

std::size_t tree_bytes(const tree::Tree& tree) {
    // Capacities count rather than sizes, because reserved room is held too.
    std::size_t bytes = tree.nodes.capacity() * sizeof(tree::Node) +
                        tree.visible.capacity() * sizeof(tree::VisibleRow) + tree.text.bytes_reserved();
    for (const auto& node : tree.nodes) bytes += node.children.capacity() * sizeof(tree::NodeIndex);
    return bytes;
}

// The old entry goes first, even when the new tree then proves too large to keep.
void TreeCache::put(std::string snapshot_id, tree::Tree tree) {
    (void)take(snapshot_id);
    const std::size_t bytes = tree_bytes(tree);
    if (bytes > budget_) return;
    entries_.push_front(Entry{std::move(snapshot_id), std::move(tree), bytes});
    bytes_ += bytes;
    // The new entry fits the budget alone, so the loop stops before reaching it and the list is
    // never empty here.
    while (bytes_ > budget_) {
        bytes_ -= entries_.back().bytes;
        entries_.pop_back();
    }
}

std::optional<tree::Tree> TreeCache::take(const std::string& snapshot_id) {
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const Entry& entry) { return entry.snapshot_id == snapshot_id; });
    if (it == entries_.end()) return std::nullopt;
    // Moved out before erase destroys the entry.
    tree::Tree tree = std::move(it->tree);
    bytes_ -= it->bytes;
    entries_.erase(it);
    return tree;
}

void TreeCache::clear() {
    entries_.clear();
    bytes_ = 0;
}

bool TreeCache::contains(const std::string& snapshot_id) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& entry) { return entry.snapshot_id == snapshot_id; });
}

}  // namespace cofferlens::app
