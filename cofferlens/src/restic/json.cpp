#include "cofferlens/src/restic/json.hpp"

#include <simdjson.h>

#include <array>
#include <string>

namespace cofferlens::restic {
namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

support::Error json_error(simdjson::error_code code) { return support::Error(simdjson::error_message(code)); }

support::Error field_error(std::string_view what, std::string_view field) {
    return support::Error(std::string(what) + " `" + std::string(field) + "`");
}

support::Result<std::string> text_field(element value, std::string_view field) {
    std::string_view text;
    if (value.get(text) != simdjson::SUCCESS) return support::fail(field_error("expected a string for", field));
    return std::string(text);
}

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

// Index of `key` in `names`, or names.size() when the key is not one of them.
template <std::size_t N>
std::size_t index_of(std::string_view key, const std::array<std::string_view, N>& names) {
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == key) return i;
    }
    return N;
}

support::Result<Snapshot> snapshot_from(element value) {
    simdjson::dom::object object;
    if (value.get(object) != simdjson::SUCCESS) return support::fail("expected a snapshot object");
    static constexpr std::array<std::string_view, 6> names{"short_id", "time", "hostname", "username", "paths", "tags"};
    std::array<bool, 6> seen{};
    Snapshot snap;
    for (auto field : object) {
        const std::size_t i = index_of(field.key, names);
        if (i == names.size()) continue;
        if (seen[i]) return support::fail(field_error("duplicate field", names[i]));
        seen[i] = true;
        if (i < 4) {
            auto text = text_field(field.value, names[i]);
            if (!text) return support::fail(text.error());
            std::string* targets[] = {&snap.short_id, &snap.time, &snap.hostname, &snap.username};
            *targets[i] = std::move(*text);
        } else {
            auto list = text_list_field(field.value, names[i]);
            if (!list) return support::fail(list.error());
            (i == 4 ? snap.paths : snap.tags) = std::move(*list);
        }
    }
    for (std::size_t i = 0; i < 5; ++i) {
        if (!seen[i]) return support::fail(field_error("missing field", names[i]));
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

support::Result<std::optional<std::uint64_t>> optional_size(element value) {
    if (value.is_null()) return std::nullopt;
    std::uint64_t size = 0;
    if (value.get(size) != simdjson::SUCCESS) {
        return support::fail("expected a non-negative 64-bit integer for `size`");
    }
    return size;
}

}  // namespace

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

struct LsLineParser::Impl {
    simdjson::dom::parser parser;
};

LsLineParser::LsLineParser() : impl_(std::make_unique<Impl>()) {}
LsLineParser::~LsLineParser() = default;
LsLineParser::LsLineParser(LsLineParser&&) noexcept = default;
LsLineParser& LsLineParser::operator=(LsLineParser&&) noexcept = default;

support::Result<LsLine> LsLineParser::parse(std::string_view line) {
    element doc;
    if (const auto err = impl_->parser.parse(line.data(), line.size()).get(doc)) return support::fail(json_error(err));
    simdjson::dom::object object;
    if (doc.get(object) != simdjson::SUCCESS) return support::fail("expected an ls object");
    static constexpr std::array<std::string_view, 5> names{"struct_type", "type", "path", "size", "mtime"};
    std::array<bool, 5> seen{};
    LsLine rec;
    for (auto field : object) {
        const std::size_t i = index_of(field.key, names);
        if (i == names.size()) continue;
        if (seen[i]) return support::fail(field_error("duplicate field", names[i]));
        seen[i] = true;
        if (i == 0) {
            auto text = text_field(field.value, names[i]);
            if (!text) return support::fail(text.error());
            rec.struct_type = std::move(*text);
        } else if (i == 3) {
            auto size = optional_size(field.value);
            if (!size) return support::fail(size.error());
            rec.size = *size;
        } else {
            auto text = optional_text(field.value, names[i]);
            if (!text) return support::fail(text.error());
            (i == 1 ? rec.type : i == 2 ? rec.path : rec.mtime) = std::move(*text);
        }
    }
    if (!seen[0]) return support::fail(field_error("missing field", names[0]));
    return rec;
}

}  // namespace cofferlens::restic
