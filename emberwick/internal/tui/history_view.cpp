#include "emberwick/internal/tui/history_view.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include <fmt/format.h>

#include "emberwick/internal/tui/format.hpp"
#include "emberwick/internal/tui/history.hpp"
#include "emberwick/internal/tui/panel.hpp"
#include "emberwick/internal/tui/styles.hpp"
#include "emberwick/internal/tui/update.hpp"
#include "emberwick/internal/tui/view.hpp"
#include "emberwick/internal/tui/view_text.hpp"
#include "termkit/core/text.hpp"
#include "termkit/elm/join.hpp"
#include "termkit/elm/style.hpp"

namespace emberwick::tui {

using std::chrono::hours;
using termkit::elm::render;

namespace {

// Rows a list panel takes for eight entries.
constexpr int naturalRankingHeight = 10;
// Narrower rankings cut most host names and addresses.
constexpr int minRankingWidth = 24;

// The rows the chart takes within `rows` (border included): one per bar, or per group of
// merged neighbours.
int chartRows(int bars, int rows) {
    const int barRows = std::max(rows - 2, 1);
    const int merge = std::max(1, (bars + barRows - 1) / barRows);
    return (bars + merge - 1) / merge + 2;
}

struct TimeLabel {
    const char* format;  // strftime, local time
    int width;
};

TimeLabel timeLabelFor(std::chrono::seconds size) {
    if (size >= hours(24)) return {"%d %b", 6};
    if (size >= hours(6)) return {"%a %Hh", 7};
    return {"%H:%M", 5};
}

// The longest title of the bar size and labels that fits a panel `width` wide (0: any).
std::string chartTitle(const std::string& barSize, const ChartLabels& labels, const parser::Stats& stats, int width) {
    const std::string totals =
        fmt::format("TOTAL: {} req, {}", formatComma(stats.TotalRequests), formatBytes(stats.TotalBytes));
    const auto joined = [&](std::initializer_list<std::string_view> parts) {
        std::string out = "REQUESTS / " + barSize;
        for (const auto part : parts)
            if (!part.empty()) out += fmt::format(" — {}", part);
        return out;
    };
    for (auto title : {joined({labels.window, labels.age, totals}), joined({labels.window, labels.age})}) {
        if (width <= 0 || termkit::core::display_width(title) <= width - 4) return title;
    }
    return joined({labels.age});
}

// Stacked bars tell servers apart by colour and, for neighbours also without colour, by glyph.
constexpr std::uint8_t serverColors[] = {40, 33, 214, 170, 45, 226, 99, 208};
constexpr std::string_view serverGlyphs[] = {"▓", "▒"};

termkit::elm::Style serverStyle(std::size_t server) {
    return termkit::elm::Style().foreground(serverColors[server % std::size(serverColors)]);
}
std::string_view serverGlyph(std::size_t server) { return serverGlyphs[server % std::size(serverGlyphs)]; }

StyledText legend(const std::vector<serverBars>& stack) {
    StyledText line("");
    for (std::size_t i = 0; i < stack.size(); ++i) {
        if (i > 0) line += StyledText("  ");
        line += styled(serverStyle(i), serverGlyph(i)) + StyledText(" ") + StyledText::singleLine(stack[i].server);
    }
    return line;
}

}  // namespace

StyledText renderHistory(const model& m, int slot, std::string_view title) {
    const Styles& s = styles();
    const historyState& h = *m.history[static_cast<std::size_t>(slot)];
    if (h.loading) return messageBox(s.warnStyle, loadingBanner(h, "HISTORY"));
    if (!h.loaded) return messageBox(s.mutedStyle, "No data loaded.");
    if (h.err) return messageBox(s.errorStyle, "ERROR: " + h.err->one_line());
    if (!h.stats || h.stats->TotalRequests == 0)
        return messageBox(s.mutedStyle, "No log entries found for this period.");

    const ContentArea area = contentArea(m);
    const parser::Stats& stats = *h.stats;
    const auto size = historyBucketSize(slot == 1 ? tabWeek : tabDay);
    std::string age = fmt::format("updated {} ago", formatDuration(m.now() - h.loadedAt));
    // A fleet's sum says which servers it lacks.
    for (std::size_t i = 0; i < h.missing.size(); ++i) age += (i == 0 ? " — without " : ", ") + safe(h.missing[i]);
    const ChartLabels labels{std::string(title), std::move(age), reloadingNote(h)};
    // A fleet's stacked chart: a legend above the bars.
    const std::vector<serverBars> noStack;
    const std::vector<serverBars>& stack = m.stackedCharts ? h.stack : noStack;
    const int legendRows = stack.empty() ? 0 : 1;
    const StyledText period = renderPeriodStats(stats);
    const StyledText codes = renderStatusCodes(stats);
    const int bars = static_cast<int>(h.buckets.size());
    const auto chartHeightIn = [&](int rows) { return chartRows(bars, rows - legendRows) + legendRows; };
    const auto rankings = [&](int width, int height) {
        const auto widths = shares(width, 3);
        return std::vector<StyledText>{renderTopHosts(stats, {widths[0], height}),
                                       renderTopIPs(stats, {widths[1], height}),
                                       renderTopPaths(stats, {widths[2], height})};
    };

    if ((area.width - period.width() - codes.width()) / 3 < minRankingWidth) {
        // The chart shares the top rows with the period's figures and codes; the rankings get
        // the full width below, at their natural height where the rows allow it.
        int listsHeight = std::min(naturalRankingHeight, std::max(area.height - period.height(), 0));
        const int chartHeight = chartHeightIn(area.height - listsHeight);
        const int topHeight = std::min(std::max(chartHeight, period.height()), area.height);
        listsHeight = area.height - topHeight;
        const int chartWidth = std::max(area.width - period.width() - codes.width(), 0);
        const StyledText top = termkit::elm::joinHorizontal(
            {renderBarChart(h.buckets, size, labels, stats, {chartWidth, topHeight}, stack),
             renderPeriodStats(stats, {period.width(), topHeight}),
             renderStatusCodes(stats, {codes.width(), topHeight})});
        const StyledText bottom = termkit::elm::joinHorizontal(rankings(area.width, listsHeight));
        return fitBlock(termkit::elm::joinVertical({top, bottom}), area.width, area.height);
    }

    // The chart wants a row per bar; the panels below want their natural height and give up
    // rows down to what PERIOD STATS needs before the chart merges bars.
    const int chartWanted = bars + 2 + legendRows;
    const int panelsWanted = std::max({period.height(), codes.height(), naturalRankingHeight});
    int panelsHeight = std::min(panelsWanted, std::max(area.height - chartWanted, period.height()));
    panelsHeight = std::clamp(panelsHeight, 0, area.height);
    // The chart keeps only the rows its bars take, merged or not; the lists below get the
    // rest and show as many entries as fit.
    panelsHeight = std::max(area.height - chartHeightIn(area.height - panelsHeight), 0);
    const StyledText chart =
        renderBarChart(h.buckets, size, labels, stats, {area.width, area.height - panelsHeight}, stack);
    std::vector<StyledText> row = {renderPeriodStats(stats, {period.width(), panelsHeight})};
    for (auto& ranking : rankings(area.width - period.width() - codes.width(), panelsHeight))
        row.push_back(std::move(ranking));
    row.push_back(renderStatusCodes(stats, {codes.width(), panelsHeight}));
    return fitBlock(termkit::elm::joinVertical({chart, termkit::elm::joinHorizontal(row)}), area.width, area.height);
}

StyledText renderBarChart(const std::vector<parser::Bucket>& buckets, std::chrono::seconds size,
                          const ChartLabels& labels, const parser::Stats& stats, PanelSize area,
                          const std::vector<serverBars>& stack) {
    const Styles& s = styles();
    std::vector<parser::Bucket> sorted = buckets;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.Time < b.Time; });

    // Too few rows: neighbouring bars are merged, counted from the newest, so that the
    // current bar always ends the chart.
    const int rows = std::max(area.height - 2 - (stack.empty() ? 0 : 1), 1);
    const std::size_t merge =
        std::max<std::size_t>(1, (sorted.size() + static_cast<std::size_t>(rows) - 1) / static_cast<std::size_t>(rows));
    std::vector<parser::Bucket> bars;
    // Each server's requests in each bar, for a stacked chart: by the times its bars start.
    std::vector<std::map<std::chrono::sys_seconds, std::int64_t>> byServer(stack.size());
    for (std::size_t k = 0; k < stack.size(); ++k)
        for (const auto& b : stack[k].buckets) byServer[k][b.Time] += b.Requests;
    std::vector<std::vector<std::int64_t>> shares;
    for (std::size_t end = sorted.size(); end > 0;) {
        const std::size_t begin = end >= merge ? end - merge : 0;
        parser::Bucket bar{.Time = sorted[begin].Time};
        std::vector<std::int64_t> share(stack.size());
        for (std::size_t i = begin; i < end; ++i) {
            bar.Requests += sorted[i].Requests;
            bar.Bytes += sorted[i].Bytes;
            bar.Errors += sorted[i].Errors;
            for (std::size_t k = 0; k < stack.size(); ++k) {
                const auto found = byServer[k].find(sorted[i].Time);
                if (found != byServer[k].end()) share[k] += found->second;
            }
        }
        bars.insert(bars.begin(), bar);
        shares.insert(shares.begin(), std::move(share));
        end = begin;
    }
    const auto barSize = size * static_cast<std::int64_t>(merge);
    const std::string title = chartTitle(bucketSizeLabel(barSize), labels, stats, area.width);
    if (bars.empty()) return panel(title, {styled(s.mutedStyle, "No data for this period.")}, area, {}, labels.status);

    std::int64_t max = 0;
    for (const auto& b : bars) max = std::max(max, b.Requests);
    const TimeLabel label = timeLabelFor(size);
    const int digits = static_cast<int>(formatComma(max).size());
    // Inside the border and its padding: label, two blanks, the bar, a blank, the count.
    const int barWidth = std::max(1, area.width - 4 - label.width - 3 - digits);
    const auto cells = [&](std::int64_t n) {
        if (max <= 0) return 0;
        const double exact = static_cast<double>(n) / static_cast<double>(max) * barWidth;
        return std::clamp(static_cast<int>(std::round(exact)), 0, barWidth);
    };
    std::vector<StyledText> lines;
    if (!stack.empty()) lines.push_back(legend(stack));
    for (std::size_t at = 0; at < bars.size(); ++at) {
        const parser::Bucket& b = bars[at];
        const int filled = cells(b.Requests);
        const StyledText time(padRight(localTime(b.Time, label.format), label.width) + "  ");
        const StyledText end = StyledText(" ") + styled(s.mutedStyle, formatComma(b.Requests));
        if (!stack.empty()) {
            // One segment per server, its cells cut from the running sum so that they add up to the bar.
            StyledText line = time;
            std::int64_t before = 0;
            int drawn = 0;
            for (std::size_t k = 0; k < stack.size(); ++k) {
                before += shares[at][k];
                const int upTo = std::max(cells(before), drawn);
                std::string segment;
                for (int i = drawn; i < upTo; ++i) segment += serverGlyph(k);
                line += styled(serverStyle(k), segment);
                drawn = upTo;
            }
            std::string track;
            for (int i = drawn; i < barWidth; ++i) track += "░";
            lines.push_back(line + styled(s.barEmptyStyle, track) + end);
            continue;
        }
        // The bar's 4xx and 5xx share, at its end in the error colour and a glyph of its own
        // (also without colour); any error gets at least one cell.
        const int failed = b.Errors > 0 ? std::clamp(cells(b.Errors), 1, std::max(filled, 1)) : 0;
        std::string ok, bad, track;
        for (int i = 0; i < filled - failed; ++i) ok += "▓";
        for (int i = 0; i < failed; ++i) bad += "█";
        for (int i = std::max(filled, failed); i < barWidth; ++i) track += "░";
        lines.push_back(time + styled(s.barFilledStyle, ok) + styled(s.errorStyle, bad) +
                        styled(s.barEmptyStyle, track) + end);
    }
    return panel(title, lines, area, {}, labels.status);
}

StyledText renderPeriodStats(const parser::Stats& stats, PanelSize size) {
    const Styles& s = styles();
    std::vector<StyledText> lines = {
        StyledText("Requests : ") + styled(s.valueStyle, formatComma(stats.TotalRequests)),
        StyledText("Transfer : " + formatBytes(stats.TotalBytes)),
        StyledText(fmt::format("Avg resp : {:.1f}ms", stats.AvgDurationMs)),
    };
    for (const auto& line : percentileLines(stats, 9)) lines.push_back(line);
    if (stats.SkippedLines > 0)
        lines.push_back(StyledText("Skipped  : ") + styled(s.warnStyle, formatComma(stats.SkippedLines) + " lines"));
    return panel("PERIOD STATS", lines, size);
}

}  // namespace emberwick::tui
