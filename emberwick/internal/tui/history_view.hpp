#pragma once
// The 1 DAY and 1 WEEK tabs: the chart and the period's figures.

#include <chrono>
#include <string_view>
#include <vector>

#include "emberwick/internal/parser/aggregated_history.hpp"
#include "emberwick/internal/parser/stats.hpp"
#include "emberwick/internal/tui/model.hpp"
#include "emberwick/internal/tui/panel.hpp"
#include "termkit/elm/styled_text.hpp"

namespace emberwick::tui {

using termkit::elm::StyledText;

// Slot 0 (last 24 hours) or 1 (last 7 days).
StyledText renderHistory(const model& m, int slot, std::string_view title);
// The chart in exactly `area`: a row per bar, or neighbouring bars merged (and the title
// saying so, "REQUESTS / 2H") when there are fewer rows than bars.
StyledText renderBarChart(const std::vector<parser::Bucket>& buckets, std::chrono::seconds size,
                          std::string_view subtitle, const parser::Stats& stats, PanelSize area);
StyledText renderPeriodStats(const parser::Stats& stats, PanelSize size = {});

}  // namespace emberwick::tui
