/*
 * Builds restic's command lines, runs them as child processes and turns what they print into
 * records or errors. restore and find go through output_of, which collects the output until restic
 * ends; ls parses its lines as they arrive, and snapshots reads its list in big steps. Each of
 * these runs its attempt inside with_lock_fallback, so an attempt can happen twice and has to
 * start with a new child and empty buffers. A restore is judged by restic's own result first and
 * then by what is on disk.
 */
#include "cofferlens/src/restic/runner.hpp"

#include <algorithm>
#include <functional>

#include "cofferlens/src/restic/child_process.hpp"
#include "cofferlens/src/restic/credentials.hpp"
#include "cofferlens/src/restic/job.hpp"
#include "cofferlens/src/restic/json.hpp"
#include "cofferlens/src/restic/line_splitter.hpp"
#include "cofferlens/src/restic/restore_watch.hpp"
#include "cofferlens/src/restic/timestamp.hpp"
#include "support/utf8.hpp"

namespace cofferlens::restic {
namespace {

// Three bytes long in UTF-8, so the loops below step over it by its size, not by one.
constexpr std::string_view replacement_character = "\uFFFD";

using support::is_valid_utf8;
using support::trim_white_space;

constexpr auto poll_interval = job_poll_interval;
// A large snapshot list is read in big steps; nothing of it is used before the end.
constexpr std::size_t snapshots_read_size = 1 << 20;

// Everything restic writes until it ends (bytes that are not UTF-8 replaced), or its failure;
// `cancelled_text` when the flag stops it first.
// `on_read` sees the output so far after each read, and may take from it what need not be kept.
support::Result<std::string> output_at_end(const ChildSet& children, ChildProcess& child, const Vars& vars,
                                           const CancelFlag& cancel, const char* cancelled_text,
                                           const LockPolicy& locking, const OutputHook& on_read) {
    std::string out;
    while (true) {
        // The child's end is looked at before the flag, so a restic that has already ended counts
        // as finished even when a cancel comes at the same moment.
        const auto ended = child.try_wait();
        if (!ended) return support::fail(support::wrap("failed to wait for restic", ended.error()));
        if (*ended) {
            // The end can be noticed before the last output was read, so the rest is fetched
            // first.
            child.drain(out);
            if (auto end = finish_job(children, child, vars, locking); !end) return support::fail(end.error());
            // Converted only here, on the whole output: a character split between two reads would
            // look invalid if each piece were converted by itself.
            return support::utf8_lossy(out);
        }
        if (cancelled(cancel)) {
            stop_job(children, child, vars);
            return support::fail(cancelled_text);
        }
        // Read errors on the streams are ignored; the pipe is closed and pumping goes on.
        (void)child.pump(out, poll_interval);
        if (lock_given_up(child, locking)) return support::fail(lock_given_up_text);
        if (on_read) on_read(child, out);
    }
}

// Consumes the complete lines of `ls` output that have arrived (and the unterminated rest
// when `at_end`). Nothing on success; the error otherwise.
struct LsLines {
    const ChildSet& children;
    const Vars& vars;
    LsLineParser parser;
    LineSplitter splitter;
    std::vector<LsLine> lines;

    std::optional<support::Error> take(bool at_end, ChildProcess& child, const CancelFlag& cancel) {
        while (const auto line = splitter.next(at_end)) {
            // One read can bring many lines, so the flag is looked at before each of them and not
            // just once per read.
            if (cancelled(cancel)) {
                stop_job(children, child, vars);
                return support::Error("cancelled");
            }
            if (auto failure = take_line(*line, child)) return failure;
        }
        return std::nullopt;
    }

    std::optional<support::Error> take_line(std::string_view line, ChildProcess& child) {
        // The JSON reader validates UTF-8 itself, so a line that decodes needs no second
        // check; only a failed one is told apart into unreadable, blank or malformed.
        auto rec = parser.parse(line);
        if (rec) {
            lines.push_back(std::move(*rec));
            return std::nullopt;
        }
        if (!is_valid_utf8(line)) {
            stop_job(children, child, vars);
            return support::wrap("failed to read restic ls output",
                                 support::Error("stream did not contain valid UTF-8"));
        }
        if (trim_white_space(line).empty()) return std::nullopt;
        return support::wrap("failed to parse restic ls output", rec.error());
    }
};

}  // namespace

// Options come first, values joined to their option with `=`, and `--` ends the options, so
// no snapshot id, target or path is ever read as an option, whatever it starts with.
std::vector<std::string> snapshots_args() { return {"snapshots", "--json"}; }

std::vector<std::string> ls_args(const std::string& snapshot_id) { return {"ls", "--json", "--", snapshot_id}; }

std::vector<std::string> find_args(const std::string& pattern) {
    return {"find", "--json", "--ignore-case", "--", pattern};
}

std::string find_pattern(std::string_view typed) {
    // One glob character anywhere is enough to keep the text as typed: "*.txt" stays, "report"
    // becomes "*report*", and empty text becomes "**".
    if (typed.find_first_of("*?[") != std::string_view::npos) return std::string(typed);
    return "*" + std::string(typed) + "*";
}

std::vector<std::string> restore_args(const std::string& snapshot_id, const std::filesystem::path& target,
                                      const std::vector<std::string>& includes) {
    // --json: restic 0.16 and later report their progress in status lines; older ones ignore it.
    std::vector<std::string> args{"restore", "--json", "--target=" + target.string()};
    // Only the includes are patterns to restic, so only they are escaped; the target goes in as it
    // is.
    for (const auto& include : includes) args.push_back("--include=" + include_pattern(include));
    args.emplace_back("--");
    args.push_back(snapshot_id);
    return args;
}

// Walks both names with a position of its own in each, since a U+FFFD takes three bytes in
// `listed` but stands for one in `name`. For "a", U+FFFD, "b" against a three-byte name, `i` goes
// 0, 1, 4, 5 while `at` goes 0, 1, 2, 3.
bool listed_name_matches(std::string_view name, std::string_view listed) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < listed.size();) {
        if (listed.substr(i).starts_with(replacement_character)) {
            if (at >= name.size()) return false;
            ++at;
            i += replacement_character.size();
            continue;
        }
        if (at >= name.size() || name[at] != listed[i]) return false;
        ++at;
        ++i;
    }
    // Bytes left over in `name` mean that `listed` matched only its beginning.
    return at == name.size();
}

std::string include_pattern(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        // restic lists a byte that is not UTF-8 as U+FFFD; `?` matches that one byte.
        if (path.substr(i).starts_with(replacement_character)) {
            out += '?';
            // One less than its length, as the loop's own ++i takes the last step.
            i += replacement_character.size() - 1;
            continue;
        }
        const char c = path[i];
        // The backslash is escaped as well, or one in a real name would escape the character after
        // it. A file named "a[1]" becomes "a\[1\]".
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// Follows the include down from the target one piece at a time and keeps every path that fits so
// far, because a piece with U+FFFD can match several entries. A wrong one drops out when the next
// piece is not found under it, so the choice is left open until the last piece.
std::optional<std::filesystem::path> restored_path(const std::filesystem::path& target,
                                                   const std::optional<std::string>& include) {
    namespace fs = std::filesystem;
    // The overloads that take this do not throw: a directory that cannot be opened just yields no
    // match.
    std::error_code ignored;
    if (!include) return fs::is_directory(target, ignored) ? std::optional(target) : std::nullopt;
    std::vector<fs::path> candidates{target};
    std::string_view rest(*include);
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view piece = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        // Leading, doubled and trailing slashes give empty pieces. Skipping them makes "/home/a"
        // count from the target: the pieces used are "home" and "a".
        if (piece.empty()) continue;
        std::vector<fs::path> next;
        for (const auto& dir : candidates) {
            if (piece.find(replacement_character) == std::string_view::npos) {
                // The status of the link itself is asked for, so a restored symbolic link counts
                // as present even when what it points to does not exist.
                if (fs::exists(fs::symlink_status(dir / piece, ignored))) next.push_back(dir / piece);
                continue;
            }
            for (const auto& entry : fs::directory_iterator(dir, ignored)) {
                if (listed_name_matches(entry.path().filename().string(), piece)) next.push_back(entry.path());
            }
        }
        candidates = std::move(next);
        if (candidates.empty()) return std::nullopt;
    }
    // Not empty here, as the loop returns once nothing fits. When several paths fit, the first one
    // found is taken.
    return candidates.front();
}

// Goes through the error text line by line, putting the message of a JSON error line in its place
// and keeping other lines as they are, so a mix of both stays in order.
support::Error stderr_error(std::string_view bytes, std::size_t dropped) {
    const std::string lossy = support::utf8_lossy(bytes);
    // restic ≥ 0.17 writes its errors as JSON lines under --json: their text is what is shown.
    std::string text;
    for (std::size_t start = 0; start < lossy.size();) {
        auto end = lossy.find('\n', start);
        // The last line may lack its newline; it then runs to the end of the text, and `start`
        // lands past the end, which ends the loop.
        if (end == std::string::npos) end = lossy.size();
        const std::string_view line = std::string_view(lossy).substr(start, end - start);
        const auto message = json_error_message(trim_white_space(line));
        text += message ? *message : std::string(line);
        text += '\n';
        start = end + 1;
    }
    const auto trimmed = trim_white_space(text);
    // With bytes dropped there was a message, even if nothing of it is left to show, so the count
    // below is reported instead.
    if (trimmed.empty() && dropped == 0) return support::Error("restic failed without an error message");
    // Masked after the JSON messages are taken out, so the masking works on the text that will be
    // shown.
    std::string message = mask_credentials(trimmed);
    if (dropped > 0) message += "\n… " + std::to_string(dropped) + " more bytes not shown";
    return support::Error(std::move(message));
}

std::optional<std::string> exit_code_meaning(int code) {
    switch (code) {
        case 10: return "the repository does not exist";
        case 11: return "the repository could not be locked";
        case 12: return "wrong password";
        default: return std::nullopt;
    }
}

support::Result<std::vector<Snapshot>> snapshots(const ChildSet& children, const Vars& vars,
                                                 const LockPolicy& locking) {
    std::string out;
    auto listed = with_lock_fallback(locking, [&]() -> support::Result<void> {
        // A second attempt must not append its list to what the first one left behind.
        out.clear();
        auto child = start_restic(children, with_lock_policy(snapshots_args(), locking), vars);
        if (!child) return support::fail(child.error());
        // No cancel flag is taken here, so the loop runs until both streams close or the lock is
        // given up; stopping the ChildSet from another thread ends the child and with it the wait.
        while (child->output_open() || child->error_stream_open()) {
            (void)child->pump(out, poll_interval, snapshots_read_size);
            if (lock_given_up(*child, locking)) return support::fail(lock_given_up_text);
        }
        return finish_job(children, *child, vars, locking);
    });
    if (!listed) return support::fail(listed.error());

    const std::string text = support::utf8_lossy(out);
    const auto trimmed = trim_white_space(text);
    // No output at all after a good end means no snapshots, not malformed JSON.
    if (trimmed.empty()) return std::vector<Snapshot>{};
    auto list = parse_snapshots(trimmed);
    if (!list) return support::fail(support::wrap("failed to parse restic snapshots output", list.error()));
    sort_newest_first(*list);
    return list;
}

namespace {

// A snapshot's instant for ordering: seconds since the epoch in UTC, then the fraction's
// nanoseconds. A time that is not restic's format sorts after every real one.
struct Instant {
    // The defaulted comparison goes by member order, so this has to stay first: an unknown time is
    // less than a known one whatever the seconds are, even negative ones, and lands at the end of
    // a newest-first list.
    bool known = false;
    std::int64_t seconds = 0;
    std::uint32_t nanos = 0;
    auto operator<=>(const Instant&) const = default;
};

// The fraction is scaled to nanoseconds by its number of digits: ".25" gives 25 after two digits,
// and seven more steps of times ten make 250000000. Without a fraction `nanos` stays 0.
Instant instant_of(std::string_view time) {
    const auto seconds = unix_seconds(time);
    if (!seconds) return {};
    std::uint32_t nanos = 0;
    // The date and time to the second fill the first 19 characters, so a fraction's point is at
    // index 19 and its digits start at 20.
    if (time.size() > 20 && time[19] == '.') {
        std::size_t digits = 0;
        for (std::size_t at = 20; at < time.size() && time[at] >= '0' && time[at] <= '9'; ++at) {
            // Digits after the ninth are counted but not added, which keeps the value below
            // 1000000000 and within 32 bits.
            if (digits++ < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(time[at] - '0');
        }
        for (; digits < 9; ++digits) nanos *= 10;
    }
    return {true, *seconds, nanos};
}

}  // namespace

// Sorts pairs of instant and index instead of the snapshots themselves, so each time is parsed
// once, not at every comparison, and each snapshot is moved only when its place is known.
void sort_newest_first(std::vector<Snapshot>& list) {
    std::vector<std::pair<Instant, std::size_t>> keys;
    keys.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) keys.emplace_back(instant_of(list[i].time), i);
    // Newest first; equal instants keep restic's order.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<Snapshot> sorted;
    sorted.reserve(list.size());
    // Every index occurs once in `keys`, so no snapshot is read after it was moved away.
    for (const auto& key : keys) sorted.push_back(std::move(list[key.second]));
    list = std::move(sorted);
}

namespace {

// One attempt at the listing. The reader, with its buffer and lines, belongs to this call, so a
// repeated attempt begins with nothing from the one before.
support::Result<std::vector<LsLine>> ls_once(const ChildSet& children, const Vars& vars, const std::string& snapshot_id,
                                             const CancelFlag& cancel, const LockPolicy& locking) {
    auto child = start_restic(children, with_lock_policy(ls_args(snapshot_id), locking), vars);
    if (!child) return support::fail(child.error());
    LsLines reader{children, vars, {}, {}, {}};
    // The flag is also looked at while restic is silent, so a cancelled listing never waits
    // for restic's next line.
    while (child->output_open()) {
        if (cancelled(cancel)) {
            stop_job(children, *child, vars);
            return support::fail("cancelled");
        }
        const auto read = child->pump(reader.splitter.buffer(), poll_interval);
        if (!read) {
            stop_job(children, *child, vars);
            return support::fail(support::wrap("failed to read restic ls output", read.error()));
        }
        // restic locks before it lists anything: once lines come, its error stream need not be read.
        if (reader.lines.empty() && lock_given_up(*child, locking)) return support::fail(lock_given_up_text);
        // Once the output has closed no newline can follow, so the reader is told to take an
        // unterminated last line too.
        if (auto failure = reader.take(!child->output_open(), *child, cancel)) return support::fail(*failure);
    }
    // The output can close while errors are still coming. Reading on lets a lock refusal among
    // them be noticed, and the flag is still obeyed meanwhile.
    while (child->error_stream_open()) {
        if (cancelled(cancel)) {
            stop_job(children, *child, vars);
            return support::fail("cancelled");
        }
        (void)child->pump(reader.splitter.buffer(), poll_interval);
        if (lock_given_up(*child, locking)) return support::fail(lock_given_up_text);
    }
    if (auto end = finish_job(children, *child, vars, locking); !end) return support::fail(end.error());
    // A member of a local is not moved by a plain return, so without std::move the whole listing
    // would be copied.
    return std::move(reader.lines);
}

}  // namespace

support::Result<std::vector<LsLine>> ls(const ChildSet& children, const Vars& vars, const std::string& snapshot_id,
                                        const CancelFlag& cancel, const LockPolicy& locking) {
    return with_lock_fallback(locking, [&] { return ls_once(children, vars, snapshot_id, cancel, locking); });
}

support::Result<std::string> restore(const ChildSet& children, const Vars& vars, const std::string& snapshot_id,
                                     const std::filesystem::path& target, const std::vector<std::string>& includes,
                                     const CancelFlag& cancel, const LockPolicy& locking,
                                     const ProgressSink& progress) {
    // Made outside output_of, so one watch serves both attempts when the restore is run again
    // without a lock. The hook may hold it by reference because output_of blocks until restic is
    // done.
    RestoreWatch watch(progress);
    auto out =
        output_of(children, vars, restore_args(snapshot_id, target, includes), cancel, "restore cancelled", locking,
                  [&watch](const ChildProcess& child, std::string& so_far) { watch.poll(child.pid(), so_far); });
    if (!out) return support::fail(out.error());
    // restic also ends well when an include matched nothing: only what is on disk counts.
    if (includes.empty() && !restored_path(target, std::nullopt)) {
        return support::fail("restic reported success, but " + target.string() + " is not there");
    }
    std::vector<std::string> missing;
    // Goes through all includes before failing, so that one error names everything that is
    // missing.
    for (const auto& include : includes) {
        if (!restored_path(target, include)) {
            // Joining an absolute path would replace the target. With target "/t" and include
            // "/home/a", relative_path gives "home/a" and the message names "/t/home/a".
            missing.push_back((target / std::filesystem::path(include).relative_path()).string());
        }
    }
    if (missing.size() == 1) return support::fail("restic reported success, but " + missing[0] + " is not there");
    if (!missing.empty()) {
        std::string text = "restic reported success, but " + std::to_string(missing.size()) + " of " +
                           std::to_string(includes.size()) + " items are not there:";
        for (const auto& path : missing) text += "\n" + path;
        return support::fail(std::move(text));
    }
    return std::string(trim_white_space(*out));
}

support::Result<std::string> output_of(const ChildSet& children, const Vars& vars, std::vector<std::string> args,
                                       const CancelFlag& cancel, const char* cancelled_text, const LockPolicy& locking,
                                       const OutputHook& on_read) {
    return with_lock_fallback(locking, [&]() -> support::Result<std::string> {
        // The arguments are passed on without being moved, as a second attempt needs them again.
        // The policy is applied inside the attempt, so a change made by the first one shows in the
        // next command line.
        auto child = start_restic(children, with_lock_policy(args, locking), vars);
        if (!child) return support::fail(child.error());
        return output_at_end(children, *child, vars, cancel, cancelled_text, locking, on_read);
    });
}

support::Result<std::vector<FoundNode>> find(const ChildSet& children, const Vars& vars, const std::string& pattern,
                                             const CancelFlag& cancel, const LockPolicy& locking) {
    auto out = output_of(children, vars, find_args(pattern), cancel, "find cancelled", locking);
    if (!out) return support::fail(out.error());
    // Parsed as a whole, and only after restic ended well, so a partial answer is not taken for a
    // complete one.
    auto found = parse_find(*out);
    if (!found) return support::fail(support::wrap("failed to parse restic find output", found.error()));
    return found;
}

}  // namespace cofferlens::restic
