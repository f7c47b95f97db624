/*
 * Draws the live tab from the model's running figures, and supplies the ranking, percentile and
 * status code panels that the history tabs show as well. renderLive builds the text of the top
 * panels first, because their natural widths decide whether the sparkline fits beside them. It
 * then hands out the height from top to bottom, keeping the remainder in `rowsLeft`, and the three
 * rankings get what is left. Nothing here changes the model, but `liveStats` must be set before
 * drawing.
 */
#include "emberwick/internal/tui/live_view.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include <fmt/format.h>

#include "emberwick/internal/tui/format.hpp"
#include "emberwick/internal/tui/panel.hpp"
#include "emberwick/internal/tui/servers_view.hpp"
#include "emberwick/internal/tui/styles.hpp"
#include "emberwick/internal/tui/view.hpp"
#include "emberwick/internal/tui/view_text.hpp"
#include "termkit/core/text.hpp"
#include "termkit/elm/join.hpp"

namespace emberwick::tui {

namespace {

// Entries of a ranking whose panel is sized by its content (the history tabs).
constexpr int naturalEntries = 8;
// Single codes listed below the class totals.
constexpr std::size_t topCodes = 5;
// Below this the sparkline moves from beside the figures to a row of its own.
constexpr int minRatePanelWidth = 24;
// Two rows of border and two of sparkline.
constexpr int ratePanelRowHeight = 4;
// Rows the top lists keep below a fleet's SERVERS panel: two entries each.
constexpr int minRankingHeight = 4;

std::vector<StyledText> liveStatsLines(const model& m) {
    const Styles& s = styles();
    const parser::Stats& stats = *m.liveStats;
    const auto now = std::chrono::floor<std::chrono::seconds>(m.now());
    const RateMeter::Rate rate = m.rates.current(now);
    std::vector<StyledText> lines = {
        StyledText("Requests  : ") + styled(s.valueStyle, formatComma(stats.TotalRequests)),
        StyledText("Req/sec   : ") + styled(s.valueStyle, fmt::format("{:.2f}", rate.requests)),
        StyledText("Transfer  : " + formatBytes(stats.TotalBytes)),
        StyledText("Speed     : " + formatBytes(static_cast<std::int64_t>(rate.bytes)) + "/s"),
        StyledText(fmt::format("Avg resp  : {:.1f}ms", stats.AvgDurationMs)),
    };
    // Ten columns put these colons under those of the labels above, such as "Requests  :".
    for (const auto& line : percentileLines(stats, 10)) lines.push_back(line);
    // Lines that are no request show at once when the log has the wrong format.
    if (stats.SkippedLines > 0)
        lines.push_back(StyledText("Skipped   : ") + styled(s.warnStyle, formatComma(stats.SkippedLines) + " lines"));
    return lines;
}

// Builds the lines without a panel, so that renderLive can measure them before it settles the
// layout.
std::vector<StyledText> statusCodeLines(const parser::Stats& stats) {
    const Styles& s = styles();
    std::int64_t classes[4] = {0, 0, 0, 0};
    for (const auto& [code, count] : stats.StatusCodes) {
        // Tested from the highest class down, so 404 fails the first test and counts as 4xx. Codes
        // below 200 belong to no class but can still appear in the list further down.
        if (code >= 500) classes[3] += count;
        else if (code >= 400) classes[2] += count;
        else if (code >= 300) classes[1] += count;
        else if (code >= 200) classes[0] += count;
    }
    const termkit::elm::Style* classStyles[4] = {&s.valueStyle, &s.mutedStyle, &s.warnStyle, &s.errorStyle};
    std::vector<StyledText> lines;
    for (int i = 0; i < 4; ++i) {
        lines.push_back(StyledText(fmt::format("{}xx : ", i + 2)) + styled(*classStyles[i], formatComma(classes[i])));
    }
    // Below the classes, the codes seen most often.
    std::vector<std::pair<std::int64_t, std::int64_t>> codes(stats.StatusCodes.begin(), stats.StatusCodes.end());
    // Stable, so codes with equal counts keep the order of the map and don't swap places between
    // redraws of the same figures.
    std::stable_sort(codes.begin(), codes.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (!codes.empty()) lines.push_back(StyledText(""));
    for (std::size_t i = 0; i < codes.size() && i < topCodes; ++i) {
        lines.push_back(StyledText(fmt::format("{} : ", codes[i].first)) +
                        styled(s.valueStyle, formatComma(codes[i].second)));
    }
    return lines;
}

// The outer width a panel needs for its title and its widest line.
int naturalWidth(std::string_view title, const std::vector<StyledText>& lines) {
    // The title needs two columns more than its text, and border and padding take four: "LIVE
    // STATS" alone asks for 10 + 2 + 4 = 16.
    int inner = termkit::core::display_width(title) + 2;
    for (const auto& line : lines) inner = std::max(inner, line.width());
    return inner + 4;
}

// The `size` largest counts of `counts`: from the lists that counting keeps when `stats` was
// counted request by request (the live figures), else from the map (a history window).
std::vector<kv> leaders(const parser::Stats& stats, const parser::CountMap& counts, const parser::TopKeys& top,
                        PanelSize size) {
    // The border takes two rows, so a height of 10 shows 8 entries. A height of 0 means that the
    // content sizes the panel.
    const int n = size.height > 0 ? std::max(size.height - 2, 0) : naturalEntries;
    if (stats.Changes == 0) return topN(counts, n);
    std::vector<kv> out;
    for (auto& [key, count] : top.ranked()) {
        // Tested before adding, so a panel without room for entries gets none.
        if (static_cast<int>(out.size()) == n) break;
        out.push_back({std::move(key), count});
    }
    return out;
}

// One name and its count per line, the counts right-aligned after the widest name that fits.
StyledText renderRanking(std::string_view title, const std::vector<kv>& ranked, PanelSize size) {
    const Styles& s = styles();
    std::vector<StyledText> lines;
    if (ranked.empty()) lines.push_back(styled(s.mutedStyle, "no data"));
    int countWidth = 0;
    for (const auto& [key, val] : ranked) countWidth = std::max(countWidth, static_cast<int>(formatComma(val).size()));
    int nameWidth = 0;
    // Measured on the cleaned text in display columns, since a name's bytes may outnumber its
    // columns.
    for (const auto& [key, val] : ranked) nameWidth = std::max(nameWidth, termkit::core::display_width(safe(key)));
    // Border and padding take 4 columns and the gap before the count 1: in a panel 24 wide with
    // "1,234" as the widest count, names get 24 - 4 - 5 - 1 = 14. At least one column remains in a
    // very narrow panel.
    if (size.width > 0) nameWidth = std::min(nameWidth, std::max(size.width - 4 - countWidth - 1, 1));
    for (const auto& [key, val] : ranked) {
        // Brought to exactly `nameWidth`, which the spacing below relies on to line up the counts.
        const auto name = fitBlock(StyledText::singleLine(key), nameWidth, 1);
        const std::string count = formatComma(val);
        // `countWidth` is the largest of these sizes, so the subtraction can't wrap around. Beside
        // a widest count of "1,234", "12" gets 5 - 2 + 1 = 4 blanks.
        lines.push_back(name + StyledText(std::string(static_cast<std::size_t>(countWidth) - count.size() + 1, ' ')) +
                        styled(s.valueStyle, count));
    }
    return panel(title, lines, size);
}

// A sparkline of `values` scaled to the largest, `rows` cells high, one column per value.
std::vector<StyledText> sparkline(const std::vector<double>& values, int rows) {
    static constexpr std::string_view eighths[] = {" ", "▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};
    // An empty list has no largest element to dereference.
    const double top = values.empty() ? 0 : *std::max_element(values.begin(), values.end());
    std::vector<int> levels;
    for (const double v : values) {
        // Heights are counted in eighths of a cell: with two rows, half the top value gives level
        // 8, a full lower cell and an empty upper one.
        int level = top > 0 ? static_cast<int>(v / top * rows * 8 + 0.5) : 0;
        if (v > 0) level = std::max(level, 1);  // any traffic stays visible
        levels.push_back(level);
    }
    std::vector<StyledText> lines;
    for (int row = 0; row < rows; ++row) {
        // Rows are built from the top, and each shows what rises above the rows beneath it. With
        // two rows, level 11 leaves 3 eighths for the upper cell and fills the lower one.
        const int below = (rows - 1 - row) * 8;
        std::string cells;
        for (const int level : levels) cells += eighths[std::clamp(level - below, 0, 8)];
        lines.push_back(styled(styles().valueStyle, cells));
    }
    return lines;
}

StyledText renderRates(const model& m, PanelSize size) {
    const auto now = std::chrono::floor<std::chrono::seconds>(m.now());
    // One value per column inside the border and padding.
    const int columns = std::max(size.width - 4, 1);
    const auto values = m.rates.history(now, columns);
    // Taken from the values returned, not the columns asked for, so the title matches what is
    // drawn.
    const auto span = std::chrono::seconds(static_cast<std::int64_t>(values.size()) * RateMeter::windowSeconds);
    return panel(fmt::format("REQ/S · {}", formatDuration(span)), sparkline(values, std::max(size.height - 2, 1)), size,
                 fmt::format("peak {:.2f}/s", m.rates.peak()));
}

}  // namespace

StyledText renderLive(const model& m) {
    const ContentArea area = contentArea(m);
    const parser::Stats& stats = *m.liveStats;
    const auto statsLines = liveStatsLines(m);
    const auto codeLines = statusCodeLines(stats);
    // Both panels get the height of the longer one plus its border, so that the row ends evenly.
    const int topHeight = static_cast<int>(std::max(statsLines.size(), codeLines.size())) + 2;
    const int statsWidth = naturalWidth("LIVE STATS", statsLines);
    const int codesWidth = naturalWidth("STATUS CODES", codeLines);
    // Can be negative in a narrow terminal, which also leads to the layout with the sparkline on
    // its own row.
    const int rateWidth = area.width - statsWidth - codesWidth;

    std::vector<StyledText> rows;
    int rowsLeft = area.height;
    // A running follow that brings nothing: a silent server, or a pipeline that broke
    // without a word; the operator can tell them apart only when told.
    const auto quiet = m.now() - m.lastLineAt;
    // Limited to a running follow, because in any other state silence doesn't mean that the server
    // is quiet.
    if (m.stream.state == sshclient::StreamHealth::State::Following && quiet >= quietStreamNotice) {
        rows.push_back(styled(styles().warnStyle,
                              fmt::format(" no new lines for {} — the follow is running", formatMinutes(quiet))));
        --rowsLeft;
    }
    if (rateWidth >= minRatePanelWidth) {
        rows.push_back(termkit::elm::joinHorizontal({panel("LIVE STATS", statsLines, {statsWidth, topHeight}),
                                                     panel("STATUS CODES", codeLines, {codesWidth, topHeight}),
                                                     renderRates(m, {rateWidth, topHeight})}));
        rowsLeft -= topHeight;
    } else {
        // Without the sparkline beside it, the codes panel stretches to the right edge.
        const int rest = area.width - statsWidth;
        rows.push_back(termkit::elm::joinHorizontal({panel("LIVE STATS", statsLines, {statsWidth, topHeight}),
                                                     panel("STATUS CODES", codeLines, {rest, topHeight})}));
        rows.push_back(renderRates(m, {area.width, ratePanelRowHeight}));
        rowsLeft -= topHeight + ratePanelRowHeight;
    }

    if (!m.servers.empty()) {
        // The panel gets the height it wants, but leaves 4 rows to the rankings: with 12 rows left
        // it may take 8. The inner max keeps the upper bound from falling below 4, which
        // std::clamp requires; with 6 rows left the panel still takes 4.
        const int height = std::clamp(serversPanelHeight(m.servers), 4, std::max(rowsLeft - minRankingHeight, 4));
        rows.push_back(renderServers(m.servers, {area.width, height}));
        rowsLeft -= height;
    }

    const auto widths = shares(area.width, 3);
    // Three rows hold the border and one entry. They are asked for even when `rowsLeft` has run
    // out or gone negative, and the final fitBlock brings the whole to the area's size.
    const auto size = [&](int i) { return PanelSize{widths[static_cast<std::size_t>(i)], std::max(rowsLeft, 3)}; };
    const std::vector<StyledText> bottom = {renderTopHosts(stats, size(0)), renderTopIPs(stats, size(1)),
                                            renderTopPaths(stats, size(2))};
    rows.push_back(termkit::elm::joinHorizontal(bottom));
    return fitBlock(termkit::elm::joinVertical(rows), area.width, area.height);
}

// Serves live figures and history windows alike, as leaders picks the source; the map pointer must
// be set in both cases, since it is dereferenced here.
StyledText renderTopHosts(const parser::Stats& stats, PanelSize size) {
    return renderRanking("TOP HOSTS", leaders(stats, *stats.TopHosts, stats.HostTop, size), size);
}

StyledText renderTopIPs(const parser::Stats& stats, PanelSize size) {
    return renderRanking("TOP IPS", leaders(stats, *stats.TopIPs, stats.IPTop, size), size);
}

StyledText renderTopPaths(const parser::Stats& stats, PanelSize size) {
    return renderRanking("TOP PATHS", leaders(stats, *stats.TopPaths, stats.PathTop, size), size);
}

std::vector<StyledText> percentileLines(const parser::Stats& stats, int labelWidth) {
    std::vector<StyledText> lines;
    for (const auto& [name, q] : {std::pair{"P50", 0.50}, std::pair{"P95", 0.95}, std::pair{"P99", 0.99}}) {
        // The latencies are multiplied by 1000 to print as milliseconds. The label is padded to
        // `labelWidth`, so each caller can line the colon up with its own lines.
        lines.push_back(StyledText(fmt::format("{:<{}}: {:.1f}ms", std::string(name) + " resp", labelWidth,
                                               stats.Latency.Quantile(q) * 1000)));
    }
    return lines;
}

// Wraps the same lines that renderLive measures, so both tabs show identical content.
StyledText renderStatusCodes(const parser::Stats& stats, PanelSize size) {
    return panel("STATUS CODES", statusCodeLines(stats), size);
}

}  // namespace emberwick::tui
