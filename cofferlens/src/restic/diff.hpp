#pragma once
// `restic diff --json --metadata`: what changed from one snapshot to another, entry by entry.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cofferlens/src/restic/runner.hpp"

namespace cofferlens::restic {

// One "change" line: the entry's path as `ls` lists it ("/a/b", the directory slash taken
// off) and restic's modifier: "+" added, "-" removed, "M" content, "T" type, "U" metadata.
struct DiffChange {
    std::string path;
    bool is_dir = false;  // restic writes a directory's path with a trailing slash
    std::string modifier;

    bool operator==(const DiffChange&) const = default;
};

std::vector<std::string> diff_args(const std::string& base_id, const std::string& target_id);

// The change lines of diff's output in restic's order (other message types are skipped);
// nothing when the output is not JSON lines at all, as from a restic whose diff ignores
// --json. A JSON line that is not a well-formed change is an error.
support::Result<std::optional<std::vector<DiffChange>>> parse_diff(std::string_view output);

// Runs diff from `base_id` to `target_id` and decodes it (see parse_diff). Cancelled:
// "comparison cancelled".
support::Result<std::optional<std::vector<DiffChange>>> diff(const ChildSet& children, const Vars& vars,
                                                             const std::string& base_id, const std::string& target_id,
                                                             const CancelFlag& cancel, const LockPolicy& locking = {});

}  // namespace cofferlens::restic
