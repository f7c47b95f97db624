#pragma once
// The browser's state types: load states, the restore dialogue and the job messages.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cofferlens/src/restic/records.hpp"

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

struct RestorePrompt {
    std::string input;
    std::string snapshot_id;
    std::optional<std::string> include;  // absent: the whole snapshot
    std::size_t cursor = 0;              // byte offset on a character boundary
};
struct RestoreConfirm {
    std::string target;  // trimmed, as typed
    std::string snapshot_id;
    std::optional<std::string> include;
    // Filled when the confirmation opens (confirmation_for): what the user is asked about.
    std::filesystem::path absolute_target;  // `~` expanded, made absolute
    std::filesystem::path destination;      // where the item will be: its path under the target
    bool destination_exists = false;        // restoring overwrites what is there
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

using BgMsg = std::variant<SnapshotsLoaded, TreeLoaded, RestoreDone, FindDone>;

}  // namespace cofferlens::app
