#include "emberwick/internal/parser/parse_line.hpp"

#include <simdjson.h>

#include "emberwick/internal/parser/caddy_encodings.hpp"
#include "emberwick/internal/parser/quick_decode.hpp"
#include "emberwick/internal/parser/text_fields.hpp"
#include "support/utf8.hpp"

namespace emberwick::parser {
namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// Each field reader accepts its own JSON type or null (which leaves the zero value) and
// returns false for any other type.

bool readText(element value, std::string& out) {
    if (value.type() == element_type::NULL_VALUE) return true;
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS) return false;
    out.assign(text);
    return true;
}

bool readDouble(element value, double& out) {
    switch (value.type()) {
        case element_type::NULL_VALUE: return true;
        case element_type::INT64:
        case element_type::UINT64:
        case element_type::DOUBLE: return value.get_double().get(out) == simdjson::SUCCESS;
        default: return false;
    }
}

// Integers only: a fraction, an exponent or a value outside the signed 64-bit range is refused.
bool readInt64(element value, std::int64_t& out) {
    if (value.type() == element_type::NULL_VALUE) return true;
    if (value.type() != element_type::INT64) return false;
    return value.get_int64().get(out) == simdjson::SUCCESS;
}

// A text that `decode` turns into a number (a time or a duration); false when it cannot.
bool readEncodedText(element value, std::optional<double> (*decode)(std::string_view), double& out) {
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS) return false;
    const auto decoded = decode(text);
    if (decoded) out = *decoded;
    return decoded.has_value();
}

// "ts" in any of Caddy's time formats: a number of seconds, milliseconds or nanoseconds, or an
// ISO 8601 / RFC 3339 text.
bool readTimestamp(element value, double& out) {
    switch (value.type()) {
        case element_type::NULL_VALUE: return true;
        case element_type::STRING: return readEncodedText(value, unixSecondsFromText, out);
        default: {
            double number = 0;
            if (!readDouble(value, number)) return false;
            out = unixSecondsFromNumber(number);
            return true;
        }
    }
}

// "duration" in any of Caddy's duration formats: seconds with a fraction, whole nanoseconds
// or a Go duration text.
bool readDuration(element value, double& out) {
    switch (value.type()) {
        case element_type::NULL_VALUE: return true;
        case element_type::DOUBLE: return value.get_double().get(out) == simdjson::SUCCESS;
        case element_type::INT64:
        case element_type::UINT64: {
            double nanoseconds = 0;
            if (value.get_double().get(nanoseconds) != simdjson::SUCCESS) return false;
            out = nanoseconds / 1e9;
            return true;
        }
        case element_type::STRING: return readEncodedText(value, secondsFromGoDuration, out);
        default: return false;
    }
}

bool readRequest(element value, Request& out) {
    if (value.type() == element_type::NULL_VALUE) return true;
    simdjson::dom::object object;
    if (value.get_object().get(object) != simdjson::SUCCESS) return false;
    std::string remoteIP;
    std::string clientIP;
    // Every occurrence of a key is read, so a repeated key's last value wins and each
    // occurrence must be well typed.
    for (const auto field : object) {
        const std::string_view key = field.key;
        bool ok = true;
        if (key == "method") ok = readText(field.value, out.Method);
        else if (key == "uri") ok = readText(field.value, out.URI);
        else if (key == "host") ok = readText(field.value, out.Host);
        else if (key == "proto") ok = readText(field.value, out.Proto);
        else if (key == "remote_ip") ok = readText(field.value, remoteIP);
        else if (key == "client_ip") ok = readText(field.value, clientIP);
        if (!ok) return false;
    }
    // Behind trusted proxies Caddy logs the real client as client_ip, the proxy as remote_ip.
    out.RemoteIP = clientIP.empty() ? std::move(remoteIP) : std::move(clientIP);
    return true;
}

bool readEntry(simdjson::dom::object object, LogEntry& out) {
    for (const auto field : object) {
        const std::string_view key = field.key;
        bool ok = true;
        if (key == "ts") ok = readTimestamp(field.value, out.Timestamp);
        else if (key == "level") ok = readText(field.value, out.Level);
        else if (key == "logger") ok = readText(field.value, out.Logger);
        else if (key == "request") ok = readRequest(field.value, out.Request);
        else if (key == "duration") ok = readDuration(field.value, out.Duration);
        else if (key == "size") ok = readInt64(field.value, out.Size);
        else if (key == "status") ok = readInt64(field.value, out.Status);
        if (!ok) return false;
    }
    return true;
}

static_assert(kLinePadding >= simdjson::SIMDJSON_PADDING);

// The full parse: the whole text validated as exactly one JSON value, then its fields read.
std::optional<LogEntry> fullDecode(simdjson::dom::parser& decoder, std::string_view text) {
    simdjson::dom::object object;
    if (decoder.parse(text.data(), text.size(), false).get_object().get(object) != simdjson::SUCCESS)
        return std::nullopt;
    LogEntry entry;
    if (!readEntry(object, entry)) return std::nullopt;
    if (entry.Request.Host.empty() || entry.Status == 0) return std::nullopt;
    return entry;
}

enum class Path { QuickFirst, FullOnly };

// `text` has kLinePadding readable bytes after it.
std::optional<LogEntry> decodePadded(std::string_view text, Path path) {
    // One decoder per thread, reused: it keeps its buffers between lines.
    thread_local simdjson::dom::parser decoder;
    if (path == Path::FullOnly) return fullDecode(decoder, text);
    if (decoder.capacity() < text.size() && decoder.allocate(text.size()) != simdjson::SUCCESS) return std::nullopt;
    // simdjson's first pass (UTF-8, strings, token positions) is the full parse's own first
    // step: a line it refuses is refused.
    auto& pass = *decoder.implementation;
    if (pass.stage1(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), simdjson::stage1_mode::regular) !=
        simdjson::SUCCESS)
        return std::nullopt;
    LogEntry entry;
    switch (QuickDecode(text, pass.structural_indexes.get(), pass.n_structural_indexes, entry)) {
        case QuickVerdict::Decoded: return entry;
        case QuickVerdict::Rejected: return std::nullopt;
        case QuickVerdict::Undecided: break;
    }
    return fullDecode(decoder, text);
}

std::optional<LogEntry> decodeLine(std::string_view line, bool padded, Path path) {
    const std::string_view text = support::trim_white_space(line);
    if (text.empty() || text.front() != '{') return std::nullopt;
    if (padded) return decodePadded(text, path);
    // Unpadded text is copied into a padded buffer of the thread's own first.
    thread_local std::string copy;
    copy.assign(text);
    copy.append(kLinePadding, ' ');
    return decodePadded(std::string_view(copy).substr(0, text.size()), path);
}

}  // namespace

std::optional<LogEntry> ParseLine(std::string_view line) { return decodeLine(line, false, Path::QuickFirst); }

std::optional<LogEntry> ParseLinePadded(std::string_view line) { return decodeLine(line, true, Path::QuickFirst); }

std::optional<LogEntry> ParseLineFully(std::string_view line) { return decodeLine(line, false, Path::FullOnly); }

}  // namespace emberwick::parser
