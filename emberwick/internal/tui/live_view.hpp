#pragma once
// The LIVE tab and the panels it shares with the history tabs.

#include <vector>

#include "emberwick/internal/parser/stats.hpp"
#include "emberwick/internal/tui/model.hpp"
#include "emberwick/internal/tui/panel.hpp"
#include "termkit/elm/styled_text.hpp"

namespace emberwick::tui {

using termkit::elm::StyledText;

StyledText renderLive(const model& m);
// Panels shared with the history tabs; without a size they are as large as their content.
StyledText renderTopHosts(const parser::Stats& stats, PanelSize size = {});
StyledText renderTopIPs(const parser::Stats& stats, PanelSize size = {});
StyledText renderTopPaths(const parser::Stats& stats, PanelSize size = {});
StyledText renderStatusCodes(const parser::Stats& stats, PanelSize size = {});
// "P50 resp", "P95 resp" and "P99 resp" with the label padded to labelWidth.
std::vector<StyledText> percentileLines(const parser::Stats& stats, int labelWidth);

}  // namespace emberwick::tui
