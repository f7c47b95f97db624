#pragma once
// The dashboard's screens: pure functions of the model and its clock.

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

// The whole frame, exactly as large as the terminal: the header and the tab bar on the top
// rows, the footer on the last, the selected tab cut or padded to the rows in between; or
// only the fatal error.
StyledText View(const model& m);

// The cells a tab has between the tab bar and the footer.
struct ContentArea {
    int width = 0;
    int height = 0;
};
ContentArea contentArea(const model& m);

StyledText renderHeader(const model& m);
StyledText renderTabBar(const model& m);
StyledText renderLive(const model& m);
// Panels shared with the history tabs; without a size they are as large as their content.
StyledText renderTopHosts(const parser::Stats& stats, PanelSize size = {});
StyledText renderTopIPs(const parser::Stats& stats, PanelSize size = {});
StyledText renderTopPaths(const parser::Stats& stats, PanelSize size = {});
StyledText renderStatusCodes(const parser::Stats& stats, PanelSize size = {});
// "P50 resp", "P95 resp" and "P99 resp" with the label padded to labelWidth.
std::vector<StyledText> percentileLines(const parser::Stats& stats, int labelWidth);

// Slot 0 (last 24 hours) or 1 (last 7 days).
StyledText renderHistory(const model& m, int slot, std::string_view title);
// The chart in exactly `area`: a row per bar, or neighbouring bars merged (and the title
// saying so, "REQUESTS / 2H") when there are fewer rows than bars.
StyledText renderBarChart(const std::vector<parser::Bucket>& buckets, std::chrono::seconds size,
                          std::string_view subtitle, const parser::Stats& stats, PanelSize area);
StyledText renderPeriodStats(const parser::Stats& stats, PanelSize size = {});

StyledText renderErrors(const model& m);
// Error rows one screen of the errors tab shows, and the first one shown (the scroll offset
// held within the list).
int errorsPageSize(const model& m);
int errorsFirstRow(const model& m);

}  // namespace emberwick::tui
