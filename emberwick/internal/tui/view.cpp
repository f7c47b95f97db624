#include "emberwick/internal/tui/view.hpp"

#include <fmt/format.h>

#include "emberwick/internal/tui/format.hpp"
#include "emberwick/internal/tui/panel.hpp"
#include "emberwick/internal/tui/styles.hpp"
#include "emberwick/internal/tui/view_text.hpp"
#include "termkit/elm/join.hpp"
#include "termkit/elm/style.hpp"

namespace emberwick::tui {

using termkit::elm::render;

namespace {

constexpr std::string_view tabLabels[] = {"[1] LIVE", "[2] 1 DAY", "[3] 1 WEEK", "[4] ERRORS"};
// Rows the frame keeps for itself: header, tab bar, footer.
constexpr int frameRows = 3;
// Before the first size report (and in tests that give none) the view assumes the smallest
// terminal it is made for.
constexpr int defaultWidth = 80;
constexpr int defaultHeight = 24;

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

// One header field: its label and value, in the value's style.
StyledText field(std::string_view label, const StyledText& value) { return styled(styles().labelStyle, label) + value; }

// The header's fields from the most detailed form to the most compact one; the first form
// that fits the width is shown.
std::vector<StyledText> headerForms(const model& m) {
    const Styles& s = styles();
    const double memPercent =
        m.memTotal >= 1 ? static_cast<double>(m.memUsed) / static_cast<double>(m.memTotal) * 100 : 0;
    const StyledText sep("  ");
    const StyledText host = field("HOST: ", StyledText::singleLine(m.host));
    const StyledText log = field("LOG: ", styledLine(s.mutedStyle, m.logPath));
    const StyledText up = field("UP: ", StyledText(formatDuration(m.now() - m.liveStart)));
    const StyledText cpu = field("CPU: ", styled(loadStyle(m.cpu, 50), fmt::format("{:.1f}%", m.cpu)));
    const StyledText memLong =
        field("MEM: ",
              styled(loadStyle(memPercent, 60), fmt::format("{}/{} MB ({:.0f}%)", m.memUsed, m.memTotal, memPercent)));
    const StyledText memShort = field("MEM: ", styled(loadStyle(memPercent, 60), fmt::format("{:.0f}%", memPercent)));
    const StyledText bannerLong = styled(s.bannerStyle, "░▒▓ EMBERWICK ▓▒░");
    const StyledText bannerShort = styled(s.bannerStyle, "EMBERWICK");
    return {
        bannerLong + sep + host + sep + log + sep + up + sep + cpu + sep + memLong,
        bannerShort + sep + host + sep + log + sep + up + sep + cpu + sep + memLong,
        bannerShort + sep + host + sep + log + sep + up + sep + cpu + sep + memShort,
        bannerShort + sep + host + sep + up + sep + cpu + sep + memShort,
        bannerShort + sep + host + sep + cpu + sep + memShort,
        host + sep + cpu + sep + memShort,
    };
}

std::string_view footerKeys(viewTab tab) {
    if (tab == tabErrors) return "j/k ↑/↓ PgUp/PgDn g/G scroll   1-4 tabs   ? help   e errors   q quit";
    return "1-4 tabs   ? help   e errors   q quit";
}

}  // namespace

ContentArea contentArea(const model& m) {
    const int width = m.width > 0 ? m.width : defaultWidth;
    const int height = m.height > 0 ? m.height : defaultHeight;
    return {width, std::max(height - frameRows, 0)};
}

StyledText View(const model& m) {
    const Styles& s = styles();
    const int width = m.width > 0 ? m.width : defaultWidth;
    const int height = m.height > 0 ? m.height : defaultHeight;
    if (m.err) {
        const StyledText fatal = joinLines({styledLine(s.errorStyle, "ERROR: " + m.err->one_line()), StyledText(""),
                                            styled(s.errorStyle, "Press q to quit.")});
        return fitBlock(fatal, width, height);
    }
    const ContentArea area = contentArea(m);
    std::vector<StyledText> rows = {fitBlock(renderHeader(m), width, 1), fitBlock(renderTabBar(m), width, 1)};
    if (area.height > 0) rows.push_back(fitBlock(tabContent(m), width, area.height));
    rows.push_back(fitBlock(styled(s.mutedStyle, " " + std::string(footerKeys(m.activeTab))), width, 1));
    return fitBlock(termkit::elm::joinVertical(rows), width, height);
}

StyledText renderHeader(const model& m) {
    const int width = contentArea(m).width;
    const auto forms = headerForms(m);
    for (const auto& form : forms) {
        if (form.width() <= width) return form;
    }
    return forms.back();
}

StyledText renderTabBar(const model& m) {
    const Styles& s = styles();
    StyledText bar = StyledText("");
    for (int i = 0; i < 4; ++i) {
        if (i > 0) bar += StyledText(" ");
        bar += render(i == m.activeTab ? s.activeTabStyle : s.inactiveTabStyle, tabLabels[i]);
    }
    return bar;
}

}  // namespace emberwick::tui
