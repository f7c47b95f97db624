#include "emberwick/internal/tui/view.hpp"

#include <fmt/format.h>

#include "emberwick/internal/tui/format.hpp"
#include "emberwick/internal/tui/overlay.hpp"
#include "emberwick/internal/tui/panel.hpp"
#include "emberwick/internal/tui/styles.hpp"
#include "emberwick/internal/tui/view_text.hpp"
#include "termkit/core/text.hpp"
#include "termkit/core/truncate.hpp"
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

// A log path elided below this many columns says too little to be worth its room.
constexpr int minLogColumns = 16;

// The header's fields, from the most detailed form to the most compact one, for `room`
// columns: the log path is shortened in the middle first, then the decoration, the memory
// figures, the log path and the time since start go. The first form that fits is shown.
std::vector<StyledText> headerForms(const model& m, int room) {
    const Styles& s = styles();
    const double memPercent =
        m.memTotal >= 1 ? static_cast<double>(m.memUsed) / static_cast<double>(m.memTotal) * 100 : 0;
    // A failed sample shows as unknown, never as an idle server; `e` tells why.
    const auto load = [&](const termkit::elm::Style& style, const std::string& text) {
        return m.hostLoadErr ? styled(s.errorStyle, "n/a") : styled(style, text);
    };
    const StyledText sep("  ");
    const StyledText host = field("HOST: ", StyledText::singleLine(m.host));
    const StyledText up = field("UP: ", StyledText(formatDuration(m.now() - m.liveStart)));
    const StyledText cpu = field("CPU: ", load(loadStyle(m.cpu, 50), fmt::format("{:.1f}%", m.cpu)));
    const StyledText memLong = field(
        "MEM: ", load(loadStyle(memPercent, 60), fmt::format("{}/{} MB ({:.0f}%)", m.memUsed, m.memTotal, memPercent)));
    const StyledText memShort = field("MEM: ", load(loadStyle(memPercent, 60), fmt::format("{:.0f}%", memPercent)));
    const StyledText bannerLong = styled(s.bannerStyle, "░▒▓ EMBERWICK ▓▒░");
    const StyledText bannerShort = styled(s.bannerStyle, "EMBERWICK");
    const std::string path = safe(m.logPath);
    // The form with the log path between `before` and `after`, the path elided to what is left.
    const auto withLog = [&](const StyledText& before, const StyledText& after) -> std::vector<StyledText> {
        const int left = room - before.width() - after.width() - 2 * sep.width() - 5;
        if (left < std::min(minLogColumns, termkit::core::display_width(path))) return {};
        const StyledText log = field("LOG: ", styledLine(s.mutedStyle, termkit::core::elide_middle(path, left)));
        return {before + sep + log + sep + after};
    };
    std::vector<StyledText> forms;
    for (const auto& form : {withLog(bannerLong + sep + host, up + sep + cpu + sep + memLong),
                             withLog(bannerShort + sep + host, up + sep + cpu + sep + memLong),
                             withLog(bannerShort + sep + host, up + sep + cpu + sep + memShort)})
        forms.insert(forms.end(), form.begin(), form.end());
    forms.push_back(bannerShort + sep + host + sep + up + sep + cpu + sep + memShort);
    forms.push_back(bannerShort + sep + host + sep + cpu + sep + memShort);
    forms.push_back(host + sep + cpu + sep + memShort);
    return forms;
}

// While the link is down: why, and what comes next.
std::string offlineText(const model& m) {
    using State = sshclient::LinkHealth::State;
    std::string text = "OFFLINE";
    if (!m.link.reason.empty()) text += " — " + m.link.reason;
    switch (m.link.state) {
        case State::Offline: {
            const auto left = std::chrono::ceil<std::chrono::seconds>(m.retryAt - m.now()).count();
            return text + (left > 0 ? fmt::format(" — retry in {}s", left) : std::string(" — retrying"));
        }
        case State::Connecting: return text + " — reconnecting";
        case State::Refused: return text + " — c retries";
        case State::Online: break;
    }
    return text;
}

// The follow's state: green while it runs, red with the reason when it does not; the link's
// outage comes first.
StyledText streamSegment(const model& m) {
    const Styles& s = styles();
    if (!m.link.online()) return styledLine(s.errorStyle, offlineText(m));
    using State = sshclient::StreamHealth::State;
    switch (m.stream.state) {
        case State::Starting: return styled(s.mutedStyle, "STARTING");
        case State::Following:
            // What an outage cost stays in sight: those figures are short of it.
            if (!m.stream.gap.empty()) return styledLine(s.warnStyle, "FOLLOWING — " + m.stream.gap);
            return styled(s.valueStyle, "FOLLOWING");
        case State::LogError: return styledLine(s.errorStyle, m.stream.reason);
        case State::Ended: return styled(s.errorStyle, "STREAM ENDED");
    }
    return {};
}

std::string footerKeys(const model& m) {
    std::string keys = "1-4 tabs   ? help   e errors   q quit";
    if (m.activeTab == tabErrors) keys = "j/k ↑/↓ PgUp/PgDn g/G scroll   r reload   " + keys;
    else if (m.activeTab != tabLive) keys = "1-4 tabs   r reload   ? help   e errors   q quit";
    if (!m.link.online()) keys = "c reconnect   " + keys;
    return keys;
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
        // In a fleet only this server is lost, and the others are a key away.
        const std::string hint =
            m.focusLabel.empty() ? "Press q to quit." : "Press Tab for the other servers, q to quit.";
        const StyledText fatal = joinLines(
            {styledLine(s.errorStyle, "ERROR: " + m.err->one_line()), StyledText(""), styled(s.errorStyle, hint)});
        return fitBlock(fatal, width, height);
    }
    const ContentArea area = contentArea(m);
    std::vector<StyledText> rows = {fitBlock(renderHeader(m), width, 1), fitBlock(renderTabBar(m), width, 1)};
    if (area.height > 0)
        rows.push_back(fitBlock(m.overlay == overlayKind::None ? tabContent(m) : renderOverlay(m), width, area.height));
    rows.push_back(fitBlock(styled(s.mutedStyle, " " + footerKeys(m)), width, 1));
    return fitBlock(termkit::elm::joinVertical(rows), width, height);
}

StyledText renderHeader(const model& m) {
    const int width = contentArea(m).width;
    // The stream's state sits at the right end and is the last thing to be cut: it says
    // whether the figures beside it can be trusted.
    const StyledText segment = streamSegment(m);
    const StyledText state = fitBlock(segment, std::min(segment.width(), std::max(width - 2, 0)), 1);
    const int room = std::max(width - state.width() - 2, 0);
    const auto forms = headerForms(m, room);
    StyledText left = forms.back();
    for (const auto& form : forms) {
        if (form.width() <= room) {
            left = form;
            break;
        }
    }
    left = fitBlock(left, std::min(left.width(), room), 1);
    const int gap = std::max(width - left.width() - state.width(), 0);
    return left + StyledText(std::string(static_cast<std::size_t>(gap), ' ')) + state;
}

StyledText renderTabBar(const model& m) {
    const Styles& s = styles();
    StyledText bar = StyledText("");
    for (int i = 0; i < 4; ++i) {
        if (i > 0) bar += StyledText(" ");
        bar += render(i == m.activeTab ? s.activeTabStyle : s.inactiveTabStyle, tabLabels[i]);
    }
    if (m.focusLabel.empty()) return bar;
    // A fleet's focus at the right end: which server (or all) the tabs show.
    const StyledText focus = render(s.inactiveTabStyle, "[Tab]") + styledLine(s.labelStyle, m.focusLabel);
    const int gap = contentArea(m).width - bar.width() - focus.width();
    if (gap < 1) return bar + StyledText(" ") + focus;
    return bar + StyledText(std::string(static_cast<std::size_t>(gap), ' ')) + focus;
}

}  // namespace emberwick::tui
