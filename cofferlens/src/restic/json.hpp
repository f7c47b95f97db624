#pragma once
// Strict decoding of restic's two JSON formats.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cofferlens/src/restic/records.hpp"
#include "support/result.hpp"

namespace cofferlens::restic {

// The whole output of `snapshots --json` (null or an array of snapshot objects), in restic's
// order. The error names the offending field where one is to blame.
support::Result<std::vector<Snapshot>> parse_snapshots(std::string_view text);

// The whole output of `find --json`: one array of {"snapshot", "matches": [...]} objects, or
// such objects one per document; every match in restic's order.
support::Result<std::vector<FoundNode>> parse_find(std::string_view text);

// The text of one line restic ≥ 0.17 writes to its error stream with --json, such as
// {"message_type":"exit_error","code":12,"message":"Fatal: …"}; nothing for any other line.
std::optional<std::string> json_error_message(std::string_view line);

// Decodes single `ls --json` lines, reusing one JSON parser for all of them.
class LsLineParser {
public:
    LsLineParser();
    ~LsLineParser();
    LsLineParser(LsLineParser&&) noexcept;
    LsLineParser& operator=(LsLineParser&&) noexcept;

    support::Result<LsLine> parse(std::string_view line);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace cofferlens::restic
