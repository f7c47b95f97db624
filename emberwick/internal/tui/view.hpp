#pragma once
// The dashboard's screens: pure functions of the model and its clock.

#include <chrono>
#include <string_view>
#include <vector>

#include "emberwick/internal/parser/aggregated_history.hpp"
#include "emberwick/internal/parser/stats.hpp"
#include "emberwick/internal/tui/model.hpp"
#include "termkit/elm/styled_text.hpp"

namespace emberwick::tui {

using termkit::elm::StyledText;

// The whole frame: header, tab bar, the selected tab and the footer; or only the fatal error.
StyledText View(const model& m);

StyledText renderHeader(const model& m);
StyledText renderTabBar(const model& m);
StyledText renderLive(const model& m);
StyledText renderTopHosts(const parser::Stats& stats);
StyledText renderTopIPs(const parser::Stats& stats);
StyledText renderTopPaths(const parser::Stats& stats);
// "P50 resp", "P95 resp" and "P99 resp" with the label padded to labelWidth.
std::vector<StyledText> percentileLines(const parser::Stats& stats, int labelWidth);
StyledText renderStatusCodes(const parser::Stats& stats);

// Slot 0 (last 24 hours) or 1 (last 7 days).
StyledText renderHistory(const model& m, int slot, std::string_view title);
StyledText renderBarChart(const std::vector<parser::Bucket>& buckets, std::chrono::seconds size,
                          std::string_view subtitle, const parser::Stats& stats, int terminalWidth);
StyledText renderPeriodStats(const parser::Stats& stats);

StyledText renderErrors(const model& m);

}  // namespace emberwick::tui
