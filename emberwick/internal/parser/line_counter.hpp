#pragma once
// Access-log lines counted into a Stats, one after another.

#include <optional>
#include <string_view>

#include "emberwick/internal/parser/log_entry.hpp"
#include "emberwick/internal/parser/parse_line.hpp"
#include "emberwick/internal/parser/stats.hpp"

namespace emberwick::parser {

// Counts each line as a request (ParseLine, then Stats::Add) or as skipped. A request is
// counted only after the next line has been decoded: the map entries it will touch are fetched
// from memory meanwhile (with tens of thousands of client addresses, the address table is far
// larger than the cache, and waiting for it cost a sixth of the time). Flush counts the
// request still held; the figures are complete only after it. Each line also goes into `also`
// when there is one (a fleet's combined figures), decoded once for both.
class LineCounter {
public:
    explicit LineCounter(Stats& stats, Stats* also = nullptr) : stats_(stats), also_(also) {}

    void Count(std::string_view line) { hold(ParseLine(line)); }
    // For a line followed by at least kLinePadding readable bytes (ParseLinePadded).
    void CountPadded(std::string_view line) { hold(ParseLinePadded(line)); }
    void Flush();

private:
    void hold(std::optional<LogEntry> entry);

    Stats& stats_;
    Stats* also_;
    std::optional<LogEntry> held_;
};

}  // namespace emberwick::parser
