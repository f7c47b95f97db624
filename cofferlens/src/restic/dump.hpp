#pragma once
// `restic dump`: the start of one file of a snapshot, for a preview.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cofferlens/src/restic/child_set.hpp"
#include "cofferlens/src/restic/locking.hpp"
#include "cofferlens/src/restic/runner.hpp"
#include "support/result.hpp"

namespace cofferlens::restic {

// How much of a file a preview reads.
inline constexpr std::size_t preview_bytes = 256 * 1024;

struct DumpedStart {
    std::string bytes;  // as restic wrote them, at most the limit asked for
    bool cut = false;   // the file goes on after them
};

// `restic dump -- ID PATH`, read up to `limit` bytes; then restic is stopped the way it expects
// (job.hpp). `path` is as `ls --json` listed it: a name with U+FFFD (a byte that is not UTF-8)
// is first looked up byte for byte in a listing of its directory (resolve_listed_path).
// Cancelled: "preview cancelled". A repository restic cannot lock is read with --no-lock.
support::Result<DumpedStart> dump_start(const ChildSet& children, const Vars& vars, const std::string& snapshot_id,
                                        const std::string& path, std::size_t limit, const CancelFlag& cancel,
                                        const LockPolicy& locking);

// The exact bytes of a listed path: each piece that holds U+FFFD is found among the names that
// `restic ls -- ID DIR` prints for its directory (plain text, which keeps the bytes); a path
// without U+FFFD comes back as it is. A name with a line break and a byte that is not UTF-8
// cannot be found this way.
support::Result<std::string> resolve_listed_path(const ChildSet& children, const Vars& vars,
                                                 const std::string& snapshot_id, const std::string& path,
                                                 const CancelFlag& cancel, const LockPolicy& locking);

// The names of the entries of `dir` in the plain output of `restic ls -- ID DIR`: every line
// that is `dir` + "/" + a name without a further "/".
std::vector<std::string> names_in_listing(std::string_view listing, std::string_view dir);

std::vector<std::string> dump_args(const std::string& snapshot_id, const std::string& path);
std::vector<std::string> ls_dir_args(const std::string& snapshot_id, const std::string& dir);

}  // namespace cofferlens::restic
