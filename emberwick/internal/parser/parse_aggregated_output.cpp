/*
 * Turns the script's tab-separated lines into one AggregatedHistory. ParseAggregatedOutput feeds a
 * single Reader line by line; the one-character first field picks the handler, which adds its
 * figures to the hour named in field 1, to the undated skipped count or to the error list. Each
 * line stands on its own and sums accumulate, so several blocks may cover the same hour.
 * Recognised lines also set a flag, without which the whole text is refused.
 */
#include "emberwick/internal/parser/parse_aggregated_output.hpp"

#include <cmath>

#include "emberwick/internal/parser/aggregated_history.hpp"
#include "emberwick/internal/parser/text_fields.hpp"
#include "support/utf8.hpp"

namespace emberwick::parser {
namespace {

// An unreadable number counts as 0.
std::int64_t intOrZero(std::string_view text) { return parseInt64(text).value_or(0); }

// Reads exactly four hex digits at `pos`, in either case; gives nothing when the text ends sooner
// or another character turns up.
std::optional<char32_t> hex4(std::string_view text, std::size_t pos) {
    if (pos + 4 > text.size()) return std::nullopt;
    char32_t value = 0;
    for (std::size_t i = pos; i < pos + 4; ++i) {
        const char c = text[i];
        value <<= 4;
        if (c >= '0' && c <= '9') value |= static_cast<char32_t>(c - '0');
        else if (c >= 'a' && c <= 'f') value |= static_cast<char32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') value |= static_cast<char32_t>(c - 'A' + 10);
        else return std::nullopt;
    }
    return value;
}

// The script copies texts from the log as they are, escapes and all: undo JSON's escapes so
// that the history names a host or path as the live view does. A broken escape stays as is.
std::string unescaped(std::string_view text) {
    if (text.find('\\') == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[i + 1];
        const char simple = c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c == 'b' ? '\b' : c == 'f' ? '\f' : c;
        if (c == '"' || c == '\\' || c == '/' || c == 'n' || c == 't' || c == 'r' || c == 'b' || c == 'f') {
            out += simple;
            ++i;
            continue;
        }
        auto code = c == 'u' ? hex4(text, i + 2) : std::nullopt;
        // Only the backslash is copied here; the characters after it go through the loop as
        // ordinary text.
        if (!code) {
            out += text[i];
            continue;
        }
        std::size_t used = 6;
        // hex4 succeeded, so i + 6 is at most the text's size and substr cannot throw.
        if (*code >= 0xD800 && *code < 0xDC00 && text.substr(i + 6, 2) == "\\u") {
            if (const auto low = hex4(text, i + 8); low && *low >= 0xDC00 && *low < 0xE000) {
                code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
                used = 12;
            }
        }
        support::append_utf8(*code, out);  // a lone surrogate becomes U+FFFD
        // The loop's own ++i supplies the last step.
        i += used - 1;
    }
    return out;
}

class Reader {
public:
    void line(std::string_view text) {
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        const auto f = splitAt(text, '\t');
        // Field 1 must exist from here on, because hour() reads it without a check.
        if (f.size() < 2 || f[0].size() != 1) return;
        switch (f[0][0]) {
            case 'H': hourLine(f); break;
            case 'C': countLine(f); break;
            case 'D': latencyLine(f); break;
            case 'O': keyLine(f, &HourFigures::Hosts); break;
            case 'A': keyLine(f, &HourFigures::Addresses); break;
            case 'P': keyLine(f, &HourFigures::Paths); break;
            case 'S': skippedLine(f); break;
            case 'E': errorLine(f); break;
            case '#': seen_ = true; break;  // a block's last line: its file's inode and length
            default: break;
        }
    }

    bool seen() const { return seen_; }
    // Moves the history out, so it is the last call on a Reader.
    std::shared_ptr<AggregatedHistory> finish() { return std::move(history_); }

private:
    using Fields = std::vector<std::string_view>;

    // The hour of field 1, which must be a whole hour.
    HourFigures* hour(const Fields& f) {
        const auto start = parseInt64(f[1]);
        if (!start || *start % 3600 != 0) return nullptr;
        seen_ = true;
        return &history_->Hours[*start];
    }

    void hourLine(const Fields& f) {
        if (f.size() < 5) return;
        HourFigures* h = hour(f);
        if (h == nullptr) return;
        h->Requests = wrappingAdd(h->Requests, intOrZero(f[2]));
        h->Bytes = wrappingAdd(h->Bytes, intOrZero(f[3]));
        h->DurationSum += parseDecimal(f[4]).value_or(0);
    }

    void countLine(const Fields& f) {
        if (f.size() < 4) return;
        const auto code = parseInt64(f[2]);
        // An unreadable status code drops the line, whereas an unreadable count only adds 0.
        HourFigures* h = code ? hour(f) : nullptr;
        if (h == nullptr) return;
        auto& count = h->StatusCodes[*code];
        count = wrappingAdd(count, intOrZero(f[3]));
    }

    void latencyLine(const Fields& f) {
        if (f.size() < 4) return;
        const auto bucket = parseInt64(f[2]);
        // The range check keeps the bucket within 0 to 65535, so the cast to int below loses
        // nothing.
        HourFigures* h = bucket && *bucket >= 0 && *bucket < (1 << 16) ? hour(f) : nullptr;
        if (h != nullptr) h->Latency.AddToBucket(static_cast<int>(*bucket), intOrZero(f[3]));
    }

    // Here the count comes before the key, unlike in C and D lines. Keys are unescaped before the
    // lookup, so `a\/b` and `a/b` add to the same count.
    void keyLine(const Fields& f, CountMap HourFigures::*map) {
        if (f.size() < 4) return;
        HourFigures* h = hour(f);
        if (h == nullptr) return;
        auto& count = (h->*map)[unescaped(f[3])];
        count = wrappingAdd(count, intOrZero(f[2]));
    }

    void skippedLine(const Fields& f) {
        if (f.size() < 3) return;
        // A dash in place of the hour marks skipped lines that belong to no hour.
        if (f[1] == "-") {
            seen_ = true;
            history_->UndatedSkipped = wrappingAdd(history_->UndatedSkipped, intOrZero(f[2]));
        } else if (HourFigures* h = hour(f)) {
            h->Skipped = wrappingAdd(h->Skipped, intOrZero(f[2]));
        }
    }

    void errorLine(const Fields& f) {
        if (f.size() < 7) return;
        // The time may be any second, not just a whole hour. Entries are appended in text order,
        // and repeated ones are kept.
        const auto seconds = parseInt64(f[1]);
        if (!seconds) return;
        seen_ = true;
        history_->Errors.push_back(ErrorEntry{
            .Time = std::chrono::sys_seconds{std::chrono::seconds{*seconds}},
            .Status = intOrZero(f[2]),
            .Method = unescaped(f[3]),
            .URI = unescaped(f[4]),
            .Host = unescaped(f[5]),
            .RemoteIP = unescaped(f[6]),
        });
    }

    std::shared_ptr<AggregatedHistory> history_ = std::make_shared<AggregatedHistory>();
    bool seen_ = false;
};

}  // namespace

support::Result<std::shared_ptr<AggregatedHistory>> ParseAggregatedOutput(std::string_view text) {
    Reader reader;
    for (const std::string_view line : splitAt(text, '\n')) reader.line(line);
    // A `#` line is enough to pass, so a block without figures gives an empty history rather than
    // a failure.
    if (!reader.seen()) return support::fail("no aggregation output received from server");
    return reader.finish();
}

}  // namespace emberwick::parser
