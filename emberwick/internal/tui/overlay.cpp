/*
 * Builds the boxes that stand in for a tab's content: the key list, or the recorded failures.
 * renderOverlay gathers the lines, lets panel() frame them and passes the frame to placed(), which
 * centres it and brings it to the exact size of the content area. Which keys are listed depends on
 * the tab and on the fleet state read from the model; nothing here changes the model.
 */
#include "emberwick/internal/tui/overlay.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "emberwick/internal/tui/format.hpp"
#include "emberwick/internal/tui/panel.hpp"
#include "emberwick/internal/tui/styles.hpp"
#include "emberwick/internal/tui/view.hpp"
#include "emberwick/internal/tui/view_text.hpp"
#include "termkit/elm/join.hpp"
#include "termkit/elm/wrap.hpp"

namespace emberwick::tui {

using termkit::elm::StyledText;

namespace {

// Upper limits, not fixed widths: renderOverlay takes the smaller of these and the content area's
// width.
constexpr int helpWidth = 60;
constexpr int errorsWidth = 100;

// Indexed by the same number as model::lastErrors, so the names must stay in the order of
// errorSource.
constexpr std::string_view sourceNames[errorSourceCount] = {"LINK", "STREAM", "HOST LOAD", "HISTORY"};

// `box` in the middle of the content area, the rest of the area blank.
StyledText placed(const StyledText& box, ContentArea area) {
    // An odd remainder goes to the right: a box of 60 in 81 columns gets 10 blanks on the left,
    // and fitBlock adds the other 11. The lower bound of 0 matters because a negative count cast
    // to size_t would ask for an enormous string.
    const int left = std::max((area.width - box.width()) / 2, 0);
    const int top = std::max((area.height - box.height()) / 2, 0);
    std::vector<StyledText> rows;
    for (int i = 0; i < top; ++i) rows.push_back(StyledText(""));
    rows.push_back(termkit::elm::joinHorizontal({StyledText(std::string(static_cast<std::size_t>(left), ' ')), box}));
    return fitBlock(termkit::elm::joinVertical(rows), area.width, area.height);
}

StyledText keyLine(std::string_view keys, std::string_view what) {
    return styled(styles().labelStyle, padRight(keys, 14)) + StyledText(what);
}

// `text` broken into lines of at most `width` columns; its own line breaks are kept.
std::vector<StyledText> wrapped(std::string_view text, int width) {
    // A panel narrower than its border and padding makes the caller pass zero or less, hence the
    // minimum of one column below.
    std::vector<StyledText> out;
    const StyledText source(text);
    for (const auto& line : source.lines()) {
        for (auto& part : termkit::elm::wrapLine(line, std::max(width, 1)))
            out.push_back(StyledText::fromLines({std::move(part)}));
    }
    return out;
}

}  // namespace

// The entries are views of string literals, so the returned list stays valid for as long as the
// program runs. A key text built at run time would dangle here.
std::vector<HelpKey> helpKeys(viewTab tab, fleetView fleet) {
    std::vector<HelpKey> keys = {
        {"1 2 3 4", "LIVE, 1 DAY, 1 WEEK, ERRORS"},
    };
    if (fleet != fleetView::None) {
        keys.insert(keys.end(), {
                                    {"Tab ]", "next server, then all of them"},
                                    {"Shift+Tab [", "previous server"},
                                });
    }
    if (fleet == fleetView::All && (tab == tabDay || tab == tabWeek))
        keys.push_back({"s", "chart: stacked per server, or summed"});
    if (tab != tabLive) keys.push_back({"r", "load the history again now"});
    if (tab == tabErrors) {
        keys.insert(keys.end(), {
                                    {"j k ↑ ↓", "scroll one row"},
                                    {"PgUp PgDn", "scroll one page"},
                                    {"g Home", "first row"},
                                    {"G End", "last row"},
                                    {"mouse wheel", "scroll"},
                                });
    }
    keys.insert(keys.end(), {
                                {"?", "this help; Esc or ? closes it"},
                                {"e", "the last errors in full"},
                                {"c", "reconnect now while offline"},
                                {"q Q Ctrl+C", "quit"},
                            });
    return keys;
}

StyledText renderOverlay(const model& m) {
    const ContentArea area = contentArea(m);
    const int width = std::min(m.overlay == overlayKind::Help ? helpWidth : errorsWidth, area.width);
    std::vector<StyledText> lines;
    std::string title;
    if (m.overlay == overlayKind::Help) {
        static constexpr std::string_view tabNames[] = {"LIVE", "1 DAY", "1 WEEK", "ERRORS"};
        // The clamp keeps an unexpected tab number inside the four names.
        title = fmt::format("KEYS — {}", tabNames[std::clamp(m.activeTab, 0, 3)]);
        // The label is tested first because an empty one means a single server; only then does an
        // empty server list tell one focused server from the combined view.
        const fleetView fleet = m.focusLabel.empty() ? fleetView::None
                                : m.servers.empty()  ? fleetView::Server
                                                     : fleetView::All;
        for (const auto& key : helpKeys(m.activeTab, fleet)) lines.push_back(keyLine(key.keys, key.what));
    } else {
        title = "LAST ERRORS";
        for (std::size_t i = 0; i < errorSourceCount; ++i) {
            const auto& recorded = m.lastErrors[i];
            if (!recorded) continue;
            // A blank line separates entries, so none is added before the first one shown,
            // whichever source that is.
            if (!lines.empty()) lines.push_back(StyledText(""));
            // Only the clock time is cut to whole seconds; the age is taken from the full time
            // stamp. m.now must hold a function, since calling an empty one throws.
            const auto at = std::chrono::floor<std::chrono::seconds>(recorded->at);
            lines.push_back(styled(styles().labelStyle, sourceNames[i]) +
                            styled(styles().mutedStyle, fmt::format("  {} ({} ago)", localTime(at, "%H:%M:%S"),
                                                                    formatDuration(m.now() - recorded->at))));
            // The 4 columns are the panel's two borders and two padding columns. Wrapping to that
            // inner width, 96 for a full 100, keeps panel() from cutting the text.
            for (auto& line : wrapped(recorded->err.one_line(), width - 4)) lines.push_back(std::move(line));
        }
        if (lines.empty()) lines.push_back(styled(styles().mutedStyle, "No errors so far."));
    }
    // Two rows go to the borders: the 5 keys of LIVE with one server need 7 rows. In a lower area
    // the last lines are dropped.
    const int height = std::min(static_cast<int>(lines.size()) + 2, area.height);
    return placed(panel(title, lines, {width, height}, "Esc closes"), area);
}

}  // namespace emberwick::tui
