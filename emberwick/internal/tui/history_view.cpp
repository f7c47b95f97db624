#include "emberwick/internal/tui/history_view.hpp"

#include <algorithm>
#include <cmath>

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
    const ChartLabels labels{std::string(title), fmt::format("updated {} ago", formatDuration(m.now() - h.loadedAt)),
                             reloadingNote(h)};
    const StyledText period = renderPeriodStats(stats);
    const StyledText codes = renderStatusCodes(stats);
    const int bars = static_cast<int>(h.buckets.size());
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
        const int chartHeight = chartRows(bars, area.height - listsHeight);
        const int topHeight = std::min(std::max(chartHeight, period.height()), area.height);
        listsHeight = area.height - topHeight;
        const int chartWidth = std::max(area.width - period.width() - codes.width(), 0);
        const StyledText top =
            termkit::elm::joinHorizontal({renderBarChart(h.buckets, size, labels, stats, {chartWidth, topHeight}),
                                          renderPeriodStats(stats, {period.width(), topHeight}),
                                          renderStatusCodes(stats, {codes.width(), topHeight})});
        const StyledText bottom = termkit::elm::joinHorizontal(rankings(area.width, listsHeight));
        return fitBlock(termkit::elm::joinVertical({top, bottom}), area.width, area.height);
    }

    // The chart wants a row per bar; the panels below want their natural height and give up
    // rows down to what PERIOD STATS needs before the chart merges bars.
    const int chartWanted = bars + 2;
    const int panelsWanted = std::max({period.height(), codes.height(), naturalRankingHeight});
    int panelsHeight = std::min(panelsWanted, std::max(area.height - chartWanted, period.height()));
    panelsHeight = std::clamp(panelsHeight, 0, area.height);
    // The chart keeps only the rows its bars take, merged or not; the lists below get the
    // rest and show as many entries as fit.
    panelsHeight = std::max(area.height - chartRows(bars, area.height - panelsHeight), 0);
    const StyledText chart = renderBarChart(h.buckets, size, labels, stats, {area.width, area.height - panelsHeight});
    std::vector<StyledText> row = {renderPeriodStats(stats, {period.width(), panelsHeight})};
    for (auto& ranking : rankings(area.width - period.width() - codes.width(), panelsHeight))
        row.push_back(std::move(ranking));
    row.push_back(renderStatusCodes(stats, {codes.width(), panelsHeight}));
    return fitBlock(termkit::elm::joinVertical({chart, termkit::elm::joinHorizontal(row)}), area.width, area.height);
}

StyledText renderBarChart(const std::vector<parser::Bucket>& buckets, std::chrono::seconds size,
                          const ChartLabels& labels, const parser::Stats& stats, PanelSize area) {
    const Styles& s = styles();
    std::vector<parser::Bucket> sorted = buckets;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.Time < b.Time; });

    // Too few rows: neighbouring bars are merged, counted from the newest, so that the
    // current bar always ends the chart.
    const int rows = std::max(area.height - 2, 1);
    const std::size_t merge =
        std::max<std::size_t>(1, (sorted.size() + static_cast<std::size_t>(rows) - 1) / static_cast<std::size_t>(rows));
    std::vector<parser::Bucket> bars;
    for (std::size_t end = sorted.size(); end > 0;) {
        const std::size_t begin = end >= merge ? end - merge : 0;
        parser::Bucket bar{.Time = sorted[begin].Time};
        for (std::size_t i = begin; i < end; ++i) {
            bar.Requests += sorted[i].Requests;
            bar.Bytes += sorted[i].Bytes;
            bar.Errors += sorted[i].Errors;
        }
        bars.insert(bars.begin(), bar);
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
    for (const auto& b : bars) {
        const int filled = cells(b.Requests);
        // The bar's 4xx and 5xx share, at its end in the error colour and a glyph of its own
        // (also without colour); any error gets at least one cell.
        const int failed = b.Errors > 0 ? std::clamp(cells(b.Errors), 1, std::max(filled, 1)) : 0;
        std::string ok, bad, track;
        for (int i = 0; i < filled - failed; ++i) ok += "▓";
        for (int i = 0; i < failed; ++i) bad += "█";
        for (int i = std::max(filled, failed); i < barWidth; ++i) track += "░";
        lines.push_back(StyledText(padRight(localTime(b.Time, label.format), label.width) + "  ") +
                        styled(s.barFilledStyle, ok) + styled(s.errorStyle, bad) + styled(s.barEmptyStyle, track) +
                        StyledText(" ") + styled(s.mutedStyle, formatComma(b.Requests)));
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
