#pragma once
// The trees of snapshots shown before, kept so that going back to one needs no new listing
// (restic takes about 20 s to list a million files), within a byte budget: each tree of a
// million files holds about 150 MB. The tree on screen is not in the cache, so it is never
// the one dropped.

#include <cstddef>
#include <list>
#include <optional>
#include <string>

#include "cofferlens/src/tree/tree.hpp"

namespace cofferlens::app {

// What the cached trees together may hold.
inline constexpr std::size_t tree_cache_budget = std::size_t{512} << 20;

// The heap a tree holds: its nodes and their child lists, the visible rows and the name text.
std::size_t tree_bytes(const tree::Tree& tree);

class TreeCache {
public:
    explicit TreeCache(std::size_t budget = tree_cache_budget) : budget_(budget) {}

    // Keeps the tree as the most recently used, then drops the least recently used ones until
    // the rest fits the budget; a tree larger than the whole budget is not kept at all.
    void put(std::string snapshot_id, tree::Tree tree);
    // The snapshot's tree, taken out of the cache; nothing when it is not (or no longer) there.
    std::optional<tree::Tree> take(const std::string& snapshot_id);
    void clear();

    bool contains(const std::string& snapshot_id) const;
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    std::size_t bytes() const { return bytes_; }

private:
    struct Entry {
        std::string snapshot_id;
        tree::Tree tree;
        std::size_t bytes = 0;
    };
    std::list<Entry> entries_;  // the most recently used first
    std::size_t budget_;
    std::size_t bytes_ = 0;
};

}  // namespace cofferlens::app
