#pragma once
// The restic invocations. Each starts one `restic` child (found on PATH, no shell) with
// this program's environment plus the env file's variables, lists it in the caller's
// ChildSet, and blocks until it ends or is cancelled. Call them on a worker thread.
//
// Each reads the repository with restic's lock unless the LockPolicy says it cannot be locked;
// when restic says it cannot create its lock, it is stopped at once, the policy turns to
// reading without a lock, and the call runs again with --no-lock.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cofferlens/src/envfile/env_file.hpp"
#include "cofferlens/src/restic/child_process.hpp"
#include "cofferlens/src/restic/child_set.hpp"
#include "cofferlens/src/restic/locking.hpp"
#include "cofferlens/src/restic/records.hpp"
#include "cofferlens/src/restic/restore_status.hpp"
#include "support/result.hpp"

namespace cofferlens::restic {

using envfile::Vars;

// Set to true by the owner to stop a running `ls` or `restore`; only read here.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// `restic snapshots --json`, in sort_newest_first order.
support::Result<std::vector<Snapshot>> snapshots(const ChildSet& children, const Vars& vars,
                                                 const LockPolicy& locking = {});

// Newest first by instant (UTC), whatever offset each time was written with; equal instants
// keep their order, and times that cannot be read come last.
void sort_newest_first(std::vector<Snapshot>& list);

// `restic ls --json -- ID`, every line in output order. Cancelled: the child is stopped
// (ChildProcess::stop) and the error is "cancelled".
support::Result<std::vector<LsLine>> ls(const ChildSet& children, const Vars& vars, const std::string& snapshot_id,
                                        const CancelFlag& cancel, const LockPolicy& locking = {});

// `restic restore --json --target=DIR [--include=PATH]… -- ID`: the whole snapshot without
// includes, else each include path, matched literally. Returns restic's standard output,
// trimmed; a failure when restic ended well but an item is not on disk (restored_path).
// Cancelled: "restore cancelled". While it runs, `progress` hears how far it is a few times a
// second (restore_watch.hpp).
support::Result<std::string> restore(const ChildSet& children, const Vars& vars, const std::string& snapshot_id,
                                     const std::filesystem::path& target, const std::vector<std::string>& includes,
                                     const CancelFlag& cancel, const LockPolicy& locking = {},
                                     const ProgressSink& progress = {});

// `restic find --json --ignore-case -- PATTERN` over every snapshot: each match with its
// snapshot, in restic's order. Cancelled: "find cancelled".
support::Result<std::vector<FoundNode>> find(const ChildSet& children, const Vars& vars, const std::string& pattern,
                                             const CancelFlag& cancel, const LockPolicy& locking = {});

// Sees the child and its output so far after each read, and may take from the output what
// need not be kept.
using OutputHook = std::function<void(const ChildProcess&, std::string&)>;

// `restic ARGS…` to its end: everything it wrote to standard output (bytes that are not
// UTF-8 replaced), or its failure; `cancelled_text` when the flag stops it first.
support::Result<std::string> output_of(const ChildSet& children, const Vars& vars, std::vector<std::string> args,
                                       const CancelFlag& cancel, const char* cancelled_text,
                                       const LockPolicy& locking = {}, const OutputHook& on_read = {});

// A find pattern from what the user typed: glob patterns as they are, plain text as
// "*text*" so it matches inside names.
std::string find_pattern(std::string_view typed);

// restic's error stream as an error: the trimmed text (bytes that are not UTF-8 become
// U+FFFD, credentials in URLs masked), with a last line counting the `dropped` bytes that
// were not kept; or "restic failed without an error message" when nothing is left.
support::Error stderr_error(std::string_view bytes, std::size_t dropped = 0);

// What restic ≥ 0.17 means by an exit code: 10 no repository, 11 locking failed, 12 wrong
// password; nothing for other codes.
std::optional<std::string> exit_code_meaning(int code);

// The argument vectors, exposed so the exact words can be checked.
std::vector<std::string> snapshots_args();
std::vector<std::string> ls_args(const std::string& snapshot_id);
std::vector<std::string> find_args(const std::string& pattern);
std::vector<std::string> restore_args(const std::string& snapshot_id, const std::filesystem::path& target,
                                      const std::vector<std::string>& includes);

// A path as a restic --include pattern that matches exactly that path: the glob characters
// * ? [ ] and \ are escaped with a backslash, and each U+FFFD (restic's stand-in for a byte
// that is not UTF-8) becomes `?`, which matches that byte.
std::string include_pattern(std::string_view path);

// Whether a name on disk is the one restic listed as `listed`: each U+FFFD of it stands for
// one byte.
bool listed_name_matches(std::string_view name, std::string_view listed);

// Where the restored item is on disk: the target for a whole snapshot (when it is a
// directory), else the include path under the target, each U+FFFD of it matching any one
// byte of a name; nothing when it is not there.
std::optional<std::filesystem::path> restored_path(const std::filesystem::path& target,
                                                   const std::optional<std::string>& include);

}  // namespace cofferlens::restic
