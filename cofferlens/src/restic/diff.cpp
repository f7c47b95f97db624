/*
 * Turns restic's line-by-line JSON diff into a list of changes. diff runs the command through
 * output_of and passes the whole output to parse_diff, which decodes one line at a time and stops
 * at the first bad one. Three outcomes stay distinct up to the caller: an error, no value for
 * output that is not JSON, and a list that may be empty.
 */
#include "cofferlens/src/restic/diff.hpp"

#include <simdjson.h>

#include "support/utf8.hpp"

namespace cofferlens::restic {
namespace {

support::Error line_error(std::size_t number, std::string what) {
    return support::Error("line " + std::to_string(number) + ": " + std::move(what));
}

}  // namespace

std::vector<std::string> diff_args(const std::string& base_id, const std::string& target_id) {
    return {"diff", "--json", "--metadata", "--", base_id, target_id};
}

// Empty or blank output gives an empty list, not the missing value.
support::Result<std::optional<std::vector<DiffChange>>> parse_diff(std::string_view output) {
    simdjson::dom::parser parser;
    std::vector<DiffChange> changes;
    std::size_t number = 0;
    bool json_seen = false;
    for (std::size_t start = 0; start < output.size();) {
        std::size_t end = output.find('\n', start);
        if (end == std::string_view::npos) end = output.size();
        const std::string_view line = support::trim_white_space(output.substr(start, end - start));
        start = end + 1;
        // Blank lines are counted too, so the number in an error matches the raw output.
        ++number;
        if (line.empty()) continue;
        // restic before JSON diffs prints "comparing snapshot …" and one text line per entry.
        if (!json_seen && !line.starts_with('{')) return std::nullopt;
        json_seen = true;
        simdjson::dom::element doc;
        if (const auto err = parser.parse(line.data(), line.size()).get(doc)) {
            return support::fail(line_error(number, simdjson::error_message(err)));
        }
        std::string_view type;
        if (doc["message_type"].get(type) != simdjson::SUCCESS) {
            return support::fail(line_error(number, "missing field `message_type`"));
        }
        if (type != "change") continue;
        std::string_view path;
        std::string_view modifier;
        if (doc["path"].get(path) != simdjson::SUCCESS || path.empty()) {
            return support::fail(line_error(number, "expected a path for `path`"));
        }
        if (doc["modifier"].get(modifier) != simdjson::SUCCESS || modifier.empty()) {
            return support::fail(line_error(number, "expected a string for `modifier`"));
        }
        // "/a/b/" becomes "/a/b" with is_dir set. The size check keeps "/" from turning into an
        // empty path.
        const bool is_dir = path.size() > 1 && path.back() == '/';
        if (is_dir) path.remove_suffix(1);
        // Copied into strings because the views point into the parser's storage, which the next
        // parse overwrites.
        changes.push_back({std::string(path), is_dir, std::string(modifier)});
    }
    return changes;
}

support::Result<std::optional<std::vector<DiffChange>>> diff(const ChildSet& children, const Vars& vars,
                                                             const std::string& base_id, const std::string& target_id,
                                                             const CancelFlag& cancel, const LockPolicy& locking) {
    auto out = output_of(children, vars, diff_args(base_id, target_id), cancel, "comparison cancelled", locking);
    if (!out) return support::fail(out.error());
    auto changes = parse_diff(*out);
    // Tests the outer result alone, so output without JSON is passed on as a success holding no
    // value.
    if (!changes) return support::fail(support::wrap("failed to parse restic diff output", changes.error()));
    return changes;
}

}  // namespace cofferlens::restic
