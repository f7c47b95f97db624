#include <cmath>
#include <map>

#include "emberwick/internal/parser/aggregated_history.hpp"
#include "emberwick/internal/parser/text_fields.hpp"
#include "support/utf8.hpp"

namespace emberwick::parser {
namespace {

enum class Section { None, Buckets, Hosts, Ips, Errors, Totals };

std::optional<Section> sectionNamed(std::string_view line) {
    if (line == "BUCKETS") return Section::Buckets;
    if (line == "HOSTS") return Section::Hosts;
    if (line == "IPS") return Section::Ips;
    if (line == "ERRORS") return Section::Errors;
    if (line == "TOTALS") return Section::Totals;
    return std::nullopt;
}

// An unreadable number counts as 0.
std::int64_t intOrZero(std::string_view text) { return parseInt64(text).value_or(0); }

std::chrono::sys_seconds unixSecond(std::int64_t seconds) {
    return std::chrono::sys_seconds{std::chrono::seconds{seconds}};
}

// The whole seconds of a decimal time, the fraction dropped towards zero; nothing when the
// text is not a number or the time lies outside the 64-bit range.
std::optional<std::int64_t> wholeSeconds(std::string_view text) {
    const auto value = parseDecimal(text);
    if (!value) return std::nullopt;
    const double whole = std::trunc(*value);
    constexpr double limit = 9223372036854775808.0;  // 2^63
    if (whole < -limit || whole >= limit) return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

class Reader {
public:
    void line(std::string_view raw) {
        const std::string_view text = support::trim_white_space(raw);
        if (text.empty()) return;
        if (const auto named = sectionNamed(text)) {
            section_ = *named;
            seen_ = true;
            return;
        }
        switch (section_) {
            case Section::None: break;
            case Section::Buckets: bucketLine(splitFields(text)); break;
            case Section::Hosts: hostLine(splitFields(text)); break;
            case Section::Ips: ipLine(splitFields(text)); break;
            case Section::Errors: errorLine(splitAt(text, '\t')); break;
            case Section::Totals: totalsLine(splitFields(text)); break;
        }
    }

    bool seen() const { return seen_; }

    std::shared_ptr<AggregatedHistory> finish() {
        history_->Buckets.reserve(buckets_.size());
        for (auto& [start, bucket] : buckets_) history_->Buckets.push_back(bucket);
        return std::move(history_);
    }

private:
    using Fields = std::vector<std::string_view>;

    void bucketLine(const Fields& fields) {
        if (fields.size() < 7) return;
        const auto start = parseInt64(fields[0]);
        if (!start) return;
        auto [found, created] = buckets_.try_emplace(*start);
        AggregatedBucket& bucket = found->second;
        if (created) bucket.Time = unixSecond(*start);
        std::int64_t* counts[] = {&bucket.Requests,  &bucket.Bytes,     &bucket.Status2xx,
                                  &bucket.Status3xx, &bucket.Status4xx, &bucket.Status5xx};
        for (std::size_t i = 0; i < 6; ++i) *counts[i] = wrappingAdd(*counts[i], intOrZero(fields[i + 1]));
    }

    void hostLine(const Fields& fields) {
        if (fields.size() < 2) return;
        std::string name(fields[1]);
        for (std::size_t i = 2; i < fields.size(); ++i) {
            name += ' ';
            name += fields[i];
        }
        auto& count = (*history_->TopHosts)[name];
        count = wrappingAdd(count, intOrZero(fields[0]));
    }

    void ipLine(const Fields& fields) {
        if (fields.size() < 2) return;
        auto& count = (*history_->TopIPs)[std::string(fields[1])];
        count = wrappingAdd(count, intOrZero(fields[0]));
    }

    void errorLine(const Fields& parts) {
        if (parts.size() < 6) return;
        const auto seconds = wholeSeconds(parts[0]);
        if (!seconds) return;
        history_->Errors.push_back(ErrorEntry{
            .Time = unixSecond(*seconds),
            .Status = intOrZero(parts[1]),
            .Method = std::string(parts[2]),
            .URI = std::string(parts[3]),
            .Host = std::string(parts[4]),
            .RemoteIP = std::string(parts[5]),
        });
    }

    void totalsLine(const Fields& fields) {
        if (fields.size() < 2) return;
        history_->TotalReqs = wrappingAdd(history_->TotalReqs, intOrZero(fields[0]));
        history_->TotalBytes = wrappingAdd(history_->TotalBytes, intOrZero(fields[1]));
        if (fields.size() >= 3) history_->DurSumSecs += parseDecimal(fields[2]).value_or(0);
    }

    std::shared_ptr<AggregatedHistory> history_ = std::make_shared<AggregatedHistory>();
    std::map<std::int64_t, AggregatedBucket> buckets_;  // by start, so already in time order
    Section section_ = Section::None;
    bool seen_ = false;
};

}  // namespace

support::Result<std::shared_ptr<AggregatedHistory>> ParseAggregatedOutput(std::string_view text) {
    Reader reader;
    for (const std::string_view line : splitAt(support::trim_white_space(text), '\n')) reader.line(line);
    if (!reader.seen()) return support::fail("no aggregation output received from server");
    return reader.finish();
}

}  // namespace emberwick::parser
