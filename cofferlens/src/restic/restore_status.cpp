/*
 * Turns one line of restic's JSON output into a RestoreStatus, or nothing when the line is of
 * another kind. The look at the first character spares ordinary text the cost of the parser.
 */
#include "cofferlens/src/restic/restore_status.hpp"

#include <simdjson.h>

namespace cofferlens::restic {
namespace {

// A field that is missing, negative or not an integer reads as 0, so a partial line still gives a
// status.
std::uint64_t count_of(simdjson::dom::element doc, const char* field) {
    std::uint64_t value = 0;
    return doc[field].get(value) == simdjson::SUCCESS ? value : 0;
}

}  // namespace

std::optional<RestoreStatus> parse_restore_status(std::string_view line) {
    if (!line.starts_with('{')) return std::nullopt;
    simdjson::dom::parser parser;
    simdjson::dom::element doc;
    if (parser.parse(line.data(), line.size()).get(doc) != simdjson::SUCCESS) return std::nullopt;
    std::string_view type;
    if (doc["message_type"].get(type) != simdjson::SUCCESS || (type != "status" && type != "summary")) {
        return std::nullopt;
    }
    RestoreStatus status;
    status.summary = type == "summary";
    status.total_files = count_of(doc, "total_files");
    status.files_restored = count_of(doc, "files_restored");
    status.files_skipped = count_of(doc, "files_skipped");
    status.total_bytes = count_of(doc, "total_bytes");
    status.bytes_restored = count_of(doc, "bytes_restored");
    status.bytes_skipped = count_of(doc, "bytes_skipped");
    std::uint64_t seconds = 0;
    // Unlike the counts, an absent time stays empty and so differs from a reported 0.
    if (doc["seconds_elapsed"].get(seconds) == simdjson::SUCCESS) status.seconds_elapsed = seconds;
    return status;
}

}  // namespace cofferlens::restic
