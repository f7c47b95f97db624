#pragma once
// Two snapshots compared in one tree: the newer snapshot's entries with the removed ones of
// the older put back in their place, each node marked added, removed or modified.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "cofferlens/src/restic/diff.hpp"
#include "cofferlens/src/restic/records.hpp"
#include "cofferlens/src/tree/tree.hpp"

namespace cofferlens::tree {

enum class Change : std::uint8_t { none, added, removed, modified };

// restic diff's modifier for an entry: "+" added, "-" removed; content (M) or type (T)
// changed is modified, and so is a metadata change (U: times, mode, owner) of anything but a
// directory, whose times move with every entry added to or removed from it.
Change change_of(std::string_view modifier, bool is_dir);

// The same from two listings of one path, when restic gives no diff: modified when the type
// changed, or, for anything but a directory, the size or the modification time.
Change change_between(const restic::LsLine& older, const restic::LsLine& newer);

struct ChangeCounts {
    std::size_t added = 0;
    std::size_t removed = 0;
    std::size_t modified = 0;

    bool operator==(const ChangeCounts&) const = default;
};

struct Changes {
    std::vector<Change> of_node;  // indexed by NodeIndex
    ChangeCounts counts;          // of the nodes, each entry once
};

// The removed entries count in no directory's size or file count: the totals are the newer
// snapshot's own.
struct ComparedTree {
    Tree tree;
    Changes changes;
};

// From the newer snapshot's listing and restic diff's change lines.
ComparedTree compare_by_diff(std::span<const restic::LsLine> newer, std::span<const restic::DiffChange> diff);

// From both listings alone.
ComparedTree compare_by_listings(std::span<const restic::LsLine> older, std::span<const restic::LsLine> newer);

// On: only the changed entries and the directories above them are shown, and those
// directories are opened. Off: every entry again, as opened. The selection stays on its node
// where that is shown.
void show_changed_only(Tree& tree, const Changes& changes, bool on);

}  // namespace cofferlens::tree
