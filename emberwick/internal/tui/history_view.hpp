#pragma once
// The 1 DAY and 1 WEEK tabs: the chart and the period's figures.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "emberwick/internal/parser/aggregated_history.hpp"
#include "emberwick/internal/parser/stats.hpp"
#include "emberwick/internal/tui/model.hpp"
#include "emberwick/internal/tui/panel.hpp"
#include "termkit/elm/styled_text.hpp"

namespace emberwick::tui {

using termkit::elm::StyledText;

// Slot 0 (last 24 hours) or 1 (last 7 days). Where three rankings beside the period's figures
// and codes would cut most names, those two panels go up beside the chart instead.
StyledText renderHistory(const model& m, int slot, std::string_view title);

// What the chart's borders say besides the bar size: "REQUESTS / 1H — LAST 24 HOURS —
// updated 5m ago — TOTAL: …" in the top one, as much as fits (the totals go first, then the
// window, which the tab bar names too); `status` in the bottom one.
struct ChartLabels {
    std::string window;  // "LAST 24 HOURS"
    std::string age;     // "updated 5m ago"
    std::string status;  // "reloading 3 of 9 files"
};
// The chart in exactly `area`: a row per bar, or neighbouring bars merged (and the title
// saying so, "REQUESTS / 2H") when there are fewer rows than bars. With `stack`, each bar is
// split into the servers' shares below a legend, instead of showing its share of errors.
StyledText renderBarChart(const std::vector<parser::Bucket>& buckets, std::chrono::seconds size,
                          const ChartLabels& labels, const parser::Stats& stats, PanelSize area,
                          const std::vector<serverBars>& stack = {});
StyledText renderPeriodStats(const parser::Stats& stats, PanelSize size = {});

}  // namespace emberwick::tui
