#pragma once
// The records decoded from restic's JSON output.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cofferlens::restic {

// One element of `restic snapshots --json`.
struct Snapshot {
    std::string short_id;
    std::string time;  // exactly as restic wrote it
    std::string hostname;
    std::string username;
    std::vector<std::string> paths;
    std::vector<std::string> tags;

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
