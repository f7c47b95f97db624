#pragma once
// The browser's state types: load states, the restore dialogue and the job messages.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cofferlens/src/app/scroll.hpp"
#include "cofferlens/src/restic/dump.hpp"
#include "cofferlens/src/restic/records.hpp"
#include "cofferlens/src/restic/restore_status.hpp"
#include "cofferlens/src/tree/compare.hpp"

namespace cofferlens::app {

// Which pane receives movement keys; Tab cycles in this order.
enum class Focus { Snapshots, Files, Details };

struct Idle {};
struct Loading {};
struct Failed {
    std::string error;
};
template <typename T>
struct Loaded {
    T value;
};

template <typename T>
using LoadState = std::variant<Loading, Loaded<T>, Failed>;

// Idle: the file pane shows the current tree or a placeholder.
using FilesState = std::variant<Idle, Loading, Failed>;

// A row marked with Space in a snapshot's tree, as it was when marked.
struct MarkedItem {
    std::uint64_t bytes = 0;  // a directory's total below it
    bool is_dir = false;
};
// A snapshot's marks by path ("/a/b"): they stay through collapses, sorts and reloads.
using MarkSet = std::map<std::string, MarkedItem, std::less<>>;

struct RestorePrompt {
    std::string input;
    std::string snapshot_id;
    std::vector<std::string> includes;  // empty: the whole snapshot
    std::size_t cursor = 0;             // byte offset on a character boundary
};
// One item of a restore as the confirmation shows it.
struct RestoreItem {
    std::filesystem::path destination;  // its path under the target; the target for a whole snapshot
    bool exists = false;                // restoring overwrites what is there
};
struct RestoreConfirm {
    std::string target;  // trimmed, as typed
    std::string snapshot_id;
    std::vector<std::string> includes;
    // Filled when the confirmation opens (confirmation_for): what the user is asked about.
    std::filesystem::path absolute_target;  // `~` expanded, made absolute
    std::vector<RestoreItem> items;         // one per include, or the target alone
    // The list of several items, scrolled by rows: the drawing writes its page and row count.
    Scroll list;
    std::size_t list_rows = 0;
};
struct RestoreRunning {
    std::filesystem::path target;  // absolute
    // A question about the running restore shown in the status row, answered with y or n.
    enum class Asking { nothing, stop, stop_and_quit } asking = Asking::nothing;
};

using RestoreState = std::variant<Idle, RestorePrompt, RestoreConfirm, RestoreRunning>;

struct RestoreOutcome {
    bool success = false;
    std::string text;
};

// One message per background job; failures arrive as their one-line error text.
template <typename T>
using JobResult = std::expected<T, std::string>;

struct SnapshotsLoaded {
    JobResult<std::vector<restic::Snapshot>> result;
};
struct TreeLoaded {
    std::string snapshot_id;
    std::uint64_t generation = 0;
    JobResult<std::vector<restic::LsLine>> result;
};
struct RestoreDone {
    JobResult<std::string> result;
};

struct FindDone {
    std::string pattern;
    JobResult<std::vector<restic::FoundNode>> result;
};

struct PreviewDone {
    std::string snapshot_id;
    std::string path;
    JobResult<restic::DumpedStart> result;
};

// Two snapshots compared: by restic diff, or by their listings where restic has no JSON diff.
struct Comparison {
    tree::ComparedTree compared;
    bool from_listings = false;
};
struct CompareDone {
    std::string base_id;
    std::string target_id;
    std::uint64_t generation = 0;
    JobResult<Comparison> result;
};

// How far the running restore is, a few times a second while it runs.
struct RestoreProgressed {
    restic::RestoreProgress progress;
};

using BgMsg =
    std::variant<SnapshotsLoaded, TreeLoaded, RestoreDone, FindDone, PreviewDone, CompareDone, RestoreProgressed>;

}  // namespace cofferlens::app
