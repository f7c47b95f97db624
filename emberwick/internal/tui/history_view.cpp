#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "emberwick/internal/tui/format.hpp"
#include "emberwick/internal/tui/panel.hpp"
#include "emberwick/internal/tui/styles.hpp"
#include "emberwick/internal/tui/update.hpp"
#include "emberwick/internal/tui/view.hpp"
#include "emberwick/internal/tui/view_text.hpp"
#include "termkit/elm/join.hpp"
#include "termkit/elm/style.hpp"

namespace emberwick::tui {

using std::chrono::hours;
using termkit::elm::render;

namespace {

struct TimeLabel {
    const char* format;  // strftime, local time
    int width;
};

TimeLabel timeLabelFor(std::chrono::seconds size) {
    if (size >= hours(24)) return {"%d %b", 6};
    if (size >= hours(6)) return {"%a %Hh", 7};
    return {"%H:%M", 5};
}

}  // namespace

StyledText renderHistory(const model& m, int slot, std::string_view title) {
    const Styles& s = styles();
    const historyState& h = *m.history[static_cast<std::size_t>(slot)];
    if (h.loading) return messageBox(s.warnStyle, "▒▒ LOADING HISTORY ▒▒");
    if (!h.loaded) return messageBox(s.mutedStyle, "No data loaded.");
    if (h.err) return messageBox(s.errorStyle, "ERROR: " + h.err->one_line());
    if (!h.stats || h.stats->TotalRequests == 0)
        return messageBox(s.mutedStyle, "No log entries found for this period.");

    const std::string subtitle = fmt::format("{} — updated {} ago", title, formatDuration(m.now() - h.loadedAt));
    const StyledText chart =
        renderBarChart(h.buckets, historyBucketSize(slot == 1 ? tabWeek : tabDay), subtitle, *h.stats, m.width);
    const StyledText row =
        termkit::elm::joinHorizontal({renderPeriodStats(*h.stats), renderTopHosts(*h.stats), renderTopIPs(*h.stats),
                                      renderTopPaths(*h.stats), renderStatusCodes(*h.stats)});
    return termkit::elm::joinVertical({chart, row});
}

StyledText renderBarChart(const std::vector<parser::Bucket>& buckets, std::chrono::seconds size,
                          std::string_view subtitle, const parser::Stats& stats, int terminalWidth) {
    const Styles& s = styles();
    const auto panel = widePanelStyle(terminalWidth);
    if (buckets.empty()) return render(panel, styled(s.mutedStyle, "No data for this period."));

    std::vector<parser::Bucket> sorted = buckets;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.Time < b.Time; });
    std::int64_t max = 0;
    for (const auto& b : sorted) max = std::max(max, b.Requests);
    const TimeLabel label = timeLabelFor(size);
    const int digits = static_cast<int>(fmt::format("{}", max).size());
    const int barWidth = std::max(10, terminalWidth - digits - label.width - 11);

    std::vector<StyledText> lines = {
        styled(s.labelStyle, fmt::format("REQUESTS / {} — {} — TOTAL: {} req, {}", bucketSizeLabel(size), subtitle,
                                         formatComma(stats.TotalRequests), formatBytes(stats.TotalBytes))),
        StyledText(""),
    };
    for (const auto& b : sorted) {
        int filled = 0;
        if (max > 0) {
            const double exact = static_cast<double>(b.Requests) / static_cast<double>(max) * barWidth;
            filled = std::clamp(static_cast<int>(std::round(exact)), 0, barWidth);
        }
        std::string on, off;
        for (int i = 0; i < filled; ++i) on += "▓";
        for (int i = filled; i < barWidth; ++i) off += "░";
        lines.push_back(StyledText(padRight(localTime(b.Time, label.format), label.width + 1) + " ") +
                        styled(s.barFilledStyle, on) + styled(s.barEmptyStyle, off) + StyledText(" ") +
                        styled(s.mutedStyle, formatComma(b.Requests)));
    }
    return render(panel, joinLines(lines));
}

StyledText renderPeriodStats(const parser::Stats& stats) {
    const Styles& s = styles();
    std::vector<StyledText> lines = {
        StyledText("Requests : ") + styled(s.valueStyle, formatComma(stats.TotalRequests)),
        StyledText("Transfer : " + formatBytes(stats.TotalBytes)),
        StyledText(fmt::format("Avg resp : {:.1f}ms", stats.AvgDurationMs)),
    };
    for (const auto& line : percentileLines(stats, 9)) lines.push_back(line);
    if (stats.SkippedLines > 0)
        lines.push_back(StyledText("Skipped  : ") + styled(s.warnStyle, formatComma(stats.SkippedLines) + " lines"));
    return panel("PERIOD STATS", lines);
}

}  // namespace emberwick::tui
