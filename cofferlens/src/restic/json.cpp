/*
 * Turns restic's JSON text into the record types through simdjson's DOM. Snapshot, summary, match
 * and ls objects are walked field by field: a dispatcher chooses the target member by key,
 * take_field refuses a repeated name and decodes the value, and unknown keys are passed over.
 * Required names are checked after the walk, from the same SeenFields. The parsers return the
 * first error as a value and drop whatever was decoded before it, so a caller gets a complete
 * result or none.
 */
#include "cofferlens/src/restic/json.hpp"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace cofferlens::restic {
namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

support::Error json_error(simdjson::error_code code) { return support::Error(simdjson::error_message(code)); }

support::Error field_error(std::string_view what, std::string_view field) {
    return support::Error(std::string(what) + " `" + std::string(field) + "`");
}

// Strict: a number or null is an error, not converted. The view from simdjson points into the
// parser's memory, which ends or is reused with the next document, so the text is copied out.
support::Result<std::string> text_field(element value, std::string_view field) {
    std::string_view text;
    if (value.get(text) != simdjson::SUCCESS) return support::fail(field_error("expected a string for", field));
    return std::string(text);
}

// One item that is not a string fails the whole list, and so does null; an absent field never gets
// here and leaves its vector empty.
support::Result<std::vector<std::string>> text_list_field(element value, std::string_view field) {
    simdjson::dom::array array;
    if (value.get(array) != simdjson::SUCCESS)
        return support::fail(field_error("expected a list of strings for", field));
    std::vector<std::string> out;
    for (element item : array) {
        auto text = text_field(item, field);
        if (!text) return support::fail(text.error());
        out.push_back(std::move(*text));
    }
    return out;
}

// The known fields seen so far in one object, to refuse a name given twice. Fixed room, as
// an object has at most eight known fields and a listing has millions of objects.
class SeenFields {
public:
    // Has no bounds check: callers pass only names they have matched against their known keys, so
    // eight slots suffice. SnapshotSummary fills all of them; a ninth known field in one object
    // needs a larger array. The stored views point into the parsed document and must not outlive
    // it.
    bool first(std::string_view name) {
        if (contains(name)) return false;
        names_[count_++] = name;
        return true;
    }
    bool contains(std::string_view name) const {
        // Only the first count_ slots are searched, so an empty name cannot match a slot that is
        // still unused.
        return std::find(names_.begin(), names_.begin() + count_, name) != names_.begin() + count_;
    }

private:
    std::array<std::string_view, 8> names_;
    std::size_t count_ = 0;
};

// Decodes `value` into `target` with `decode` unless the field was seen before.
template <typename T, typename Decode>
std::optional<support::Error> take_field(SeenFields& seen, std::string_view name, element value, T& target,
                                         Decode decode) {
    // The name is recorded before decoding, so a null counts as seen too: `"size":null,"size":5`
    // is refused as a duplicate. On failure `target` keeps its old value.
    if (!seen.first(name)) return field_error("duplicate field", name);
    auto decoded = decode(value, name);
    if (!decoded) return decoded.error();
    target = std::move(*decoded);
    return std::nullopt;
}

// A negative number, a fraction, null or a number in quotes is refused; 5.0 is refused as well,
// because simdjson holds it as a double.
support::Result<std::uint64_t> count_field(element value, std::string_view field) {
    std::uint64_t count = 0;
    if (value.get(count) != simdjson::SUCCESS) {
        return support::fail(field_error("expected a non-negative 64-bit integer for", field));
    }
    return count;
}

// Returns nothing both for a decoded field and for an unknown key, so new fields in restic's
// output do no harm. No name is required here: an absent counter stays 0 and an absent time stays
// empty.
std::optional<support::Error> summary_entry(SnapshotSummary& summary, SeenFields& seen, std::string_view key,
                                            element value) {
    if (key == "files_new") return take_field(seen, key, value, summary.files_new, count_field);
    if (key == "files_changed") return take_field(seen, key, value, summary.files_changed, count_field);
    if (key == "files_unmodified") return take_field(seen, key, value, summary.files_unmodified, count_field);
    if (key == "total_files_processed") return take_field(seen, key, value, summary.total_files_processed, count_field);
    if (key == "total_bytes_processed") return take_field(seen, key, value, summary.total_bytes_processed, count_field);
    if (key == "data_added") return take_field(seen, key, value, summary.data_added, count_field);
    if (key == "backup_start") return take_field(seen, key, value, summary.backup_start, text_field);
    if (key == "backup_end") return take_field(seen, key, value, summary.backup_end, text_field);
    return std::nullopt;
}

// Null gives success without a summary, while `{}` gives a summary whose counters are all 0; the
// two stay distinguishable for the caller.
support::Result<std::optional<SnapshotSummary>> summary_field(element value, std::string_view field) {
    if (value.is_null()) return std::nullopt;
    simdjson::dom::object object;
    if (value.get(object) != simdjson::SUCCESS) return support::fail(field_error("expected an object for", field));
    SnapshotSummary summary;
    SeenFields seen;
    for (auto entry : object) {
        if (auto failure = summary_entry(summary, seen, entry.key, entry.value)) return support::fail(*failure);
    }
    return std::optional<SnapshotSummary>(std::move(summary));
}

// Same contract as summary_entry: no error for an unknown key. `tags` and `summary` are the two
// names that snapshot_from does not insist on.
std::optional<support::Error> snapshot_field(Snapshot& snap, SeenFields& seen, std::string_view key, element value) {
    if (key == "short_id") return take_field(seen, key, value, snap.short_id, text_field);
    if (key == "time") return take_field(seen, key, value, snap.time, text_field);
    if (key == "hostname") return take_field(seen, key, value, snap.hostname, text_field);
    if (key == "username") return take_field(seen, key, value, snap.username, text_field);
    if (key == "paths") return take_field(seen, key, value, snap.paths, text_list_field);
    if (key == "tags") return take_field(seen, key, value, snap.tags, text_list_field);
    if (key == "summary") return take_field(seen, key, value, snap.summary, summary_field);
    return std::nullopt;
}

support::Result<Snapshot> snapshot_from(element value) {
    simdjson::dom::object object;
    if (value.get(object) != simdjson::SUCCESS) return support::fail("expected a snapshot object");
    SeenFields seen;
    Snapshot snap;
    for (auto field : object) {
        if (auto failure = snapshot_field(snap, seen, field.key, field.value)) return support::fail(*failure);
    }
    // Presence is tested by name, not by value: `"username":""` passes, whereas leaving `username`
    // out fails. This has to follow the loop, as fields may come in any order.
    for (std::string_view required : {"short_id", "time", "hostname", "username", "paths"}) {
        if (!seen.contains(required)) return support::fail(field_error("missing field", required));
    }
    return snap;
}

// An optional text field: null is the same as absent.
support::Result<std::optional<std::string>> optional_text(element value, std::string_view field) {
    if (value.is_null()) return std::nullopt;
    auto text = text_field(value, field);
    if (!text) return support::fail(text.error());
    return std::optional<std::string>(std::move(*text));
}

// Unlike count_field it accepts null, which keeps an unknown size apart from a size of 0.
support::Result<std::optional<std::uint64_t>> optional_size(element value, std::string_view field) {
    if (value.is_null()) return std::nullopt;
    std::uint64_t size = 0;
    if (value.get(size) != simdjson::SUCCESS) {
        return support::fail(field_error("expected a non-negative 64-bit integer for", field));
    }
    return size;
}

std::optional<support::Error> found_field(FoundNode& node, SeenFields& seen, std::string_view key, element value) {
    if (key == "path") return take_field(seen, key, value, node.path, text_field);
    if (key == "type") return take_field(seen, key, value, node.type, optional_text);
    if (key == "size") return take_field(seen, key, value, node.size, optional_size);
    if (key == "mtime") return take_field(seen, key, value, node.mtime, optional_text);
    return std::nullopt;
}

// One {"snapshot": ID, "matches": [...]} object of `find --json`, appended to `out`.
std::optional<support::Error> found_in_snapshot(element value, std::vector<FoundNode>& out) {
    simdjson::dom::object object;
    if (value.get(object) != simdjson::SUCCESS) return support::Error("expected a find result object");
    std::string_view snapshot;
    if (object["snapshot"].get(snapshot) != simdjson::SUCCESS) return field_error("missing field", "snapshot");
    simdjson::dom::array matches;
    const auto found = object["matches"];
    // Absent or null `matches` means that nothing was found in this snapshot: it adds no nodes and
    // is not an error.
    if (found.error() == simdjson::NO_SUCH_FIELD || found.is_null()) return std::nullopt;
    if (found.get(matches) != simdjson::SUCCESS) return field_error("expected a list for", "matches");
    for (element match : matches) {
        simdjson::dom::object fields;
        if (match.get(fields) != simdjson::SUCCESS) return support::Error("expected a match object");
        SeenFields seen;
        FoundNode node;
        // The id stands once on the outer object but is copied into each node, so a node makes
        // sense without its group.
        node.snapshot_id = std::string(snapshot);
        for (auto field : fields) {
            if (auto failure = found_field(node, seen, field.key, field.value)) return failure;
        }
        if (!seen.contains("path")) return field_error("missing field", "path");
        // Nodes appended before a later match fails stay in `out`; parse_find then returns the
        // error and discards the vector.
        out.push_back(std::move(node));
    }
    return std::nullopt;
}

}  // namespace

// Reads the text as a stream of documents, so `[A,B]` and `A` followed by `B` both give the
// matches of A, then those of B.
support::Result<std::vector<FoundNode>> parse_find(std::string_view text) {
    simdjson::dom::parser parser;
    simdjson::dom::document_stream docs;
    // simdjson reads a little past the end of its input, so the text is copied into a padded
    // buffer. The stream refers to this buffer and to `parser`, and both must live until the loop
    // is over.
    const simdjson::padded_string padded(text);
    if (const auto err = parser.parse_many(padded).get(docs)) return support::fail(json_error(err));
    std::vector<FoundNode> out;
    for (auto doc : docs) {
        element value;
        // Documents are parsed as the loop reaches them, so malformed JSON further on shows up
        // here and not in the parse_many check above.
        if (const auto err = doc.get(value)) return support::fail(json_error(err));
        if (value.is_null()) continue;
        simdjson::dom::array array;
        // Failing to be an array is no error yet: the value is then tried as a single result
        // object, and that attempt gives the error.
        if (value.get(array) == simdjson::SUCCESS) {
            for (element item : array) {
                if (auto failure = found_in_snapshot(item, out)) return support::fail(*failure);
            }
        } else if (auto failure = found_in_snapshot(value, out)) {
            return support::fail(*failure);
        }
    }
    return out;
}

// Never reports an error: text that is not a JSON object with both names as strings gives nothing.
// The value of `message_type` is not compared, and `code` is not read.
std::optional<std::string> json_error_message(std::string_view line) {
    // Keeps plain text lines from costing a parser each; a line with a space before the brace
    // counts as plain text too.
    if (!line.starts_with('{')) return std::nullopt;
    simdjson::dom::parser parser;
    element doc;
    if (parser.parse(line.data(), line.size()).get(doc) != simdjson::SUCCESS) return std::nullopt;
    std::string_view type;
    std::string_view message;
    if (doc["message_type"].get(type) != simdjson::SUCCESS || doc["message"].get(message) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    return std::string(message);
}

// One bad snapshot fails the whole list, so a caller never shows a list with silent gaps.
support::Result<std::vector<Snapshot>> parse_snapshots(std::string_view text) {
    simdjson::dom::parser parser;
    element doc;
    if (const auto err = parser.parse(text.data(), text.size()).get(doc)) return support::fail(json_error(err));
    if (doc.is_null()) return std::vector<Snapshot>{};
    simdjson::dom::array array;
    if (doc.get(array) != simdjson::SUCCESS) return support::fail("expected null or a list of snapshots");
    std::vector<Snapshot> out;
    out.reserve(array.size());
    for (element item : array) {
        auto snap = snapshot_from(item);
        if (!snap) return support::fail(snap.error());
        out.push_back(std::move(*snap));
    }
    return out;
}

// Defined here so that users of the header do not need simdjson.
struct LsLineParser::Impl {
    simdjson::dom::parser parser;
};

LsLineParser::LsLineParser() : impl_(std::make_unique<Impl>()) {}
// The destructor and the moves are defaulted here and not in the class, because unique_ptr can
// only delete an Impl whose definition is visible.
LsLineParser::~LsLineParser() = default;
// The moved-from object is left without an Impl; it must be assigned to before parse is called on
// it again.
LsLineParser::LsLineParser(LsLineParser&&) noexcept = default;
LsLineParser& LsLineParser::operator=(LsLineParser&&) noexcept = default;

// Each call overwrites the document of the previous one inside the shared parser, which is fine
// because the returned LsLine owns its strings. For the same reason one object must not be used by
// two threads at once.
support::Result<LsLine> LsLineParser::parse(std::string_view line) {
    element doc;
    if (const auto err = impl_->parser.parse(line.data(), line.size()).get(doc)) return support::fail(json_error(err));
    simdjson::dom::object object;
    if (doc.get(object) != simdjson::SUCCESS) return support::fail("expected an ls object");
    SeenFields seen;
    LsLine rec;
    for (auto field : object) {
        const std::string_view key = field.key;
        // A key equals at most one of the names below, so `failure` is set at most once per field
        // and no error is overwritten.
        std::optional<support::Error> failure;
        if (key == "struct_type") failure = take_field(seen, key, field.value, rec.struct_type, text_field);
        if (key == "type") failure = take_field(seen, key, field.value, rec.type, optional_text);
        if (key == "path") failure = take_field(seen, key, field.value, rec.path, optional_text);
        if (key == "size") failure = take_field(seen, key, field.value, rec.size, optional_size);
        if (key == "mtime") failure = take_field(seen, key, field.value, rec.mtime, optional_text);
        if (failure) return support::fail(*failure);
    }
    // The other fields stay optional, since only file and directory lines are nodes; the caller
    // has to check `path` before using it.
    if (!seen.contains("struct_type")) return support::fail(field_error("missing field", "struct_type"));
    return rec;
}

}  // namespace cofferlens::restic
