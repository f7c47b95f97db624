#pragma once
// The progress lines of `restic restore --json` (restic 0.16 and later) and what a watcher of
// a running restore reports.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace cofferlens::restic {

// One {"message_type":"status"|"summary", …} line; the fields restic left out are 0.
struct RestoreStatus {
    bool summary = false;
    std::uint64_t total_files = 0;
    std::uint64_t files_restored = 0;
    std::uint64_t files_skipped = 0;
    std::uint64_t total_bytes = 0;
    std::uint64_t bytes_restored = 0;
    std::uint64_t bytes_skipped = 0;  // restic ≥ 0.17 leaves files that match alone
    std::optional<std::uint64_t> seconds_elapsed;

    bool operator==(const RestoreStatus&) const = default;
};

// The status or summary of one line; nothing for any other line (text, errors, other JSON).
std::optional<RestoreStatus> parse_restore_status(std::string_view line);

// How far a running restore is.
struct RestoreProgress {
    std::uint64_t bytes = 0;                   // restored (or skipped as already there)
    std::optional<std::uint64_t> total_bytes;  // what restic itself expects, when it says
    bool measured = false;                     // counted from what restic wrote, not reported by it

    bool operator==(const RestoreProgress&) const = default;
};

// Called on the worker thread that runs the restore.
using ProgressSink = std::function<void(const RestoreProgress&)>;

}  // namespace cofferlens::restic
