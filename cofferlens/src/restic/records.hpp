#pragma once
// The records decoded from restic's JSON output.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cofferlens::restic {

// What restic ≥ 0.17 records about the backup that made a snapshot.
struct SnapshotSummary {
    std::uint64_t files_new = 0;
    std::uint64_t files_changed = 0;
    std::uint64_t files_unmodified = 0;
    std::uint64_t total_files_processed = 0;
    std::uint64_t total_bytes_processed = 0;
    std::uint64_t data_added = 0;
    std::string backup_start;  // RFC 3339
    std::string backup_end;

    bool operator==(const SnapshotSummary&) const = default;
};

// One element of `restic snapshots --json`.
struct Snapshot {
    std::string short_id;
    std::string time;  // exactly as restic wrote it
    std::string hostname;
    std::string username;
    std::vector<std::string> paths;
    std::vector<std::string> tags;
    std::optional<SnapshotSummary> summary;

    bool operator==(const Snapshot&) const = default;
};

// One line of `restic ls --json`; the file and directory lines have struct_type "node".
struct LsLine {
    std::string struct_type;
    std::optional<std::string> type;
    std::optional<std::string> path;
    std::optional<std::uint64_t> size;
    std::optional<std::string> mtime;  // RFC 3339, as restic wrote it

    bool operator==(const LsLine&) const = default;
};

// One file or directory of `restic find --json`, with the snapshot it was found in.
struct FoundNode {
    std::string snapshot_id;  // the full id, as restic wrote it
    std::string path;
    std::optional<std::string> type;
    std::optional<std::uint64_t> size;
    std::optional<std::string> mtime;  // RFC 3339

    bool operator==(const FoundNode&) const = default;
};

}  // namespace cofferlens::restic
