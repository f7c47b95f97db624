/*
 * Reads the start of a file from a snapshot for a preview. dump_start first settles the exact
 * path, then runs dump through output_up_to, which starts restic, reads with read_up_to and checks
 * how the child ended unless the output was cut. A path holding U+FFFD does not give the name's
 * real bytes, so resolve_listed_path lists the directories concerned and looks for the matching
 * name. Those listings go through the same output_up_to, so cancelling and locking work alike for
 * both commands.
 */
#include "cofferlens/src/restic/dump.hpp"

#include "cofferlens/src/restic/job.hpp"

namespace cofferlens::restic {
namespace {

constexpr std::string_view replacement_character = "\uFFFD";
constexpr std::size_t read_chunk = 64 * 1024;

// Standard output up to `limit` bytes (and one more, to tell that there is more), then the
// end of both streams. True when the output went on past the limit; restic is stopped then.
support::Result<bool> read_up_to(const ChildSet& children, ChildProcess& child, const Vars& vars, std::string& out,
                                 std::size_t limit, const CancelFlag& cancel, const LockPolicy& locking) {
    // Both streams are followed to their end, so the error text is complete when the caller
    // finishes the job.
    while (child.output_open() || child.error_stream_open()) {
        if (cancelled(cancel)) {
            stop_job(children, child, vars);
            return support::fail("preview cancelled");
        }
        // With a limit of 100, a first chunk of 65,536 bytes is cut to 100 and reported as cut.
        // Output of exactly 100 bytes does not pass this test and is read on to its end, so it
        // counts as complete.
        if (out.size() > limit) {
            stop_job(children, child, vars);
            out.resize(limit);
            return true;
        }
        const auto read = child.pump(out, job_poll_interval, read_chunk);
        if (!read) {
            stop_job(children, child, vars);
            return support::fail(support::wrap("failed to read restic's output", read.error()));
        }
        // restic locks before it writes anything.
        if (out.empty() && lock_given_up(child, locking)) return support::fail(lock_given_up_text);
    }
    return false;
}

// restic's standard output up to `limit` bytes, as read_up_to reads it, without a lock when
// the policy says so or restic cannot take one.
support::Result<DumpedStart> output_up_to(const ChildSet& children, const Vars& vars,
                                          const std::vector<std::string>& args, std::size_t limit,
                                          const CancelFlag& cancel, const LockPolicy& locking) {
    return with_lock_fallback(locking, [&]() -> support::Result<DumpedStart> {
        auto child = start_restic(children, with_lock_policy(args, locking), vars);
        if (!child) return support::fail(child.error());
        // Created inside the callable, so a repeated run starts with an empty buffer instead of
        // adding to the previous one.
        DumpedStart read;
        const auto cut = read_up_to(children, *child, vars, read.bytes, limit, cancel, locking);
        if (!cut) return support::fail(cut.error());
        read.cut = *cut;
        // read_up_to has already stopped this child, so its exit status says nothing about the
        // file and is not checked.
        if (read.cut) return read;
        if (auto ended = finish_job(children, *child, vars, locking); !ended) return support::fail(ended.error());
        return read;
    });
}

// The root is held as an empty string so that "/" plus a name joins correctly; restic and messages
// need it written as "/".
std::string display_dir(std::string_view dir) { return dir.empty() ? "/" : std::string(dir); }

}  // namespace

// `--` ends the options, so a snapshot id or a path that starts with `-` is never an option.
std::vector<std::string> dump_args(const std::string& snapshot_id, const std::string& path) {
    return {"dump", "--", snapshot_id, path};
}

std::vector<std::string> ls_dir_args(const std::string& snapshot_id, const std::string& dir) {
    return {"ls", "--", snapshot_id, dir};
}

// Keeps the direct children of dir. For "/a", the line "/a/b" gives "b", while "/a/b/c" is too
// deep and "/a" itself lacks the lead "/a/". Lines that are not paths under dir drop out the same
// way.
std::vector<std::string> names_in_listing(std::string_view listing, std::string_view dir) {
    std::vector<std::string> names;
    const std::string lead = std::string(dir) + "/";
    for (std::size_t start = 0; start < listing.size();) {
        std::size_t end = listing.find('\n', start);
        if (end == std::string_view::npos) end = listing.size();
        const std::string_view line = listing.substr(start, end - start);
        start = end + 1;
        if (!line.starts_with(lead)) continue;
        const std::string_view name = line.substr(lead.size());
        if (!name.empty() && name.find('/') == std::string_view::npos) names.emplace_back(name);
    }
    return names;
}

support::Result<std::string> resolve_listed_path(const ChildSet& children, const Vars& vars,
                                                 const std::string& snapshot_id, const std::string& path,
                                                 const CancelFlag& cancel, const LockPolicy& locking) {
    // The usual case costs no extra restic run.
    if (path.find(replacement_character) == std::string::npos) return path;
    std::string resolved;
    for (std::size_t start = 0; start < path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string piece = path.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) continue;
        if (piece.find(replacement_character) == std::string::npos) {
            resolved += "/" + piece;
            continue;
        }
        // A directory's listing has no limit a preview could set: it is read whole.
        const auto listing = output_up_to(children, vars, ls_dir_args(snapshot_id, display_dir(resolved)), SIZE_MAX - 1,
                                          cancel, locking);
        if (!listing) return support::fail(listing.error());
        std::vector<std::string> matches;
        for (auto& name : names_in_listing(listing->bytes, resolved)) {
            if (listed_name_matches(name, piece)) matches.push_back(std::move(name));
        }
        // Different raw names can look the same once their invalid bytes are replaced. Picking one
        // of several could show the wrong file, so anything but a single match is an error.
        if (matches.size() != 1) {
            return support::fail(display_dir(resolved) +
                                 (matches.empty() ? " lists no name like " : " lists several names like ") + piece);
        }
        resolved += "/" + matches.front();
    }
    return resolved;
}

support::Result<DumpedStart> dump_start(const ChildSet& children, const Vars& vars, const std::string& snapshot_id,
                                        const std::string& path, std::size_t limit, const CancelFlag& cancel,
                                        const LockPolicy& locking) {
    // Must come before the dump, which needs the name as the snapshot stores it. A failed or
    // cancelled lookup ends the preview here.
    const auto exact = resolve_listed_path(children, vars, snapshot_id, path, cancel, locking);
    if (!exact) return support::fail(exact.error());
    return output_up_to(children, vars, dump_args(snapshot_id, *exact), limit, cancel, locking);
}

}  // namespace cofferlens::restic
