#include "emberwick/internal/tui/view.hpp"

#include <fmt/format.h>

#include "emberwick/internal/tui/format.hpp"
#include "emberwick/internal/tui/styles.hpp"
#include "emberwick/internal/tui/view_text.hpp"
#include "termkit/elm/join.hpp"
#include "termkit/elm/style.hpp"

namespace emberwick::tui {

using termkit::elm::render;

namespace {

constexpr std::string_view tabLabels[] = {"[1] LIVE", "[2] 1 DAY", "[3] 1 WEEK", "[4] ERRORS"};
constexpr std::string_view footer = "  [1] LIVE   [2] 1 DAY   [3] 1 WEEK   [4] ERRORS   [Q] QUIT";

const termkit::elm::Style& loadStyle(double percent, double warnAbove) {
    if (percent > 80) return styles().errorStyle;
    if (percent > warnAbove) return styles().warnStyle;
    return styles().valueStyle;
}

StyledText tabContent(const model& m) {
    switch (m.activeTab) {
        case tabLive: return renderLive(m);
        case tabDay: return renderHistory(m, 0, "LAST 24 HOURS");
        case tabWeek: return renderHistory(m, 1, "LAST 7 DAYS");
        case tabErrors: return renderErrors(m);
        default: return {};
    }
}

}  // namespace

StyledText View(const model& m) {
    const Styles& s = styles();
    if (m.err) {
        return joinLines({styledLine(s.errorStyle, "ERROR: " + m.err->one_line()), StyledText(""),
                          styled(s.errorStyle, "Press q to quit.")});
    }
    std::vector<StyledText> blocks = {renderHeader(m), renderTabBar(m)};
    if (m.activeTab >= tabLive && m.activeTab <= tabErrors) blocks.push_back(tabContent(m));
    blocks.push_back(styled(s.mutedStyle, footer));
    return termkit::elm::joinVertical(blocks);
}

StyledText renderHeader(const model& m) {
    const Styles& s = styles();
    const double memPercent =
        m.memTotal >= 1 ? static_cast<double>(m.memUsed) / static_cast<double>(m.memTotal) * 100 : 0;
    const StyledText sep("  ");
    const StyledText text =
        styled(s.bannerStyle, "░▒▓ EMBERWICK ▓▒░") + sep + styled(s.labelStyle, "HOST: ") +
        StyledText::singleLine(m.host) + sep + styled(s.labelStyle, "LOG: ") + styledLine(s.mutedStyle, m.logPath) +
        sep + styled(s.labelStyle, "UP: ") + StyledText(formatDuration(m.now() - m.liveStart)) + sep +
        styled(s.labelStyle, "CPU: ") + styled(loadStyle(m.cpu, 50), fmt::format("{:.1f}%", m.cpu)) + sep +
        styled(s.labelStyle, "MEM: ") +
        styled(loadStyle(memPercent, 60), fmt::format("{}/{} MB ({:.0f}%)", m.memUsed, m.memTotal, memPercent));
    return render(headerRuleStyle(m.width), text);
}

StyledText renderTabBar(const model& m) {
    const Styles& s = styles();
    StyledText bar = StyledText("");
    for (int i = 0; i < 4; ++i) {
        if (i > 0) bar += StyledText(" ");
        bar += render(i == m.activeTab ? s.activeTabStyle : s.inactiveTabStyle, tabLabels[i]);
    }
    return render(tabRuleStyle(m.width), bar);
}

}  // namespace emberwick::tui
