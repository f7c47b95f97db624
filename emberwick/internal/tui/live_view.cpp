#include <algorithm>
#include <chrono>
#include <cstdint>

#include <fmt/format.h>

#include "emberwick/internal/tui/format.hpp"
#include "emberwick/internal/tui/styles.hpp"
#include "emberwick/internal/tui/view.hpp"
#include "emberwick/internal/tui/view_text.hpp"
#include "termkit/elm/join.hpp"
#include "termkit/elm/style.hpp"

namespace emberwick::tui {

using termkit::elm::render;

namespace {

constexpr int topEntries = 8;
constexpr std::size_t topCodes = 5;

// Names longer than 30 bytes keep 27 bytes and "...".
std::string shortHost(const std::string& host) { return host.size() > 30 ? host.substr(0, 27) + "..." : host; }

template <typename Shorten>
StyledText renderRanking(std::string_view title, const parser::CountMap& counts, int nameWidth, Shorten shorten) {
    const Styles& s = styles();
    std::vector<StyledText> lines = {styled(s.labelStyle, title), StyledText("")};
    for (const auto& [key, val] : topN(counts, topEntries)) {
        lines.push_back(StyledText::singleLine(padRight(shorten(key), nameWidth) + " ") +
                        styled(s.valueStyle, formatComma(val)));
    }
    if (counts.empty()) lines.push_back(styled(s.mutedStyle, "no data"));
    return render(s.panelStyle, joinLines(lines));
}

}  // namespace

StyledText renderLive(const model& m) {
    const Styles& s = styles();
    const parser::Stats& stats = *m.liveStats;
    const double elapsed = std::chrono::duration<double>(m.now() - m.liveStart).count();
    const double perSecond = elapsed > 0 ? static_cast<double>(stats.TotalRequests) / elapsed : 0;
    const auto speed = static_cast<std::int64_t>(stats.BytesPerSec(elapsed));
    std::vector<StyledText> lines = {
        styled(s.labelStyle, "LIVE STATS"),
        StyledText(""),
        StyledText("Requests  : ") + styled(s.valueStyle, formatComma(stats.TotalRequests)),
        StyledText("Req/sec   : ") + styled(s.valueStyle, fmt::format("{:.2f}", perSecond)),
        StyledText("Transfer  : " + formatBytes(stats.TotalBytes)),
        StyledText("Speed     : " + formatBytes(speed) + "/s"),
        StyledText(fmt::format("Avg resp  : {:.1f}ms", stats.AvgDurationMs)),
    };
    for (const auto& line : percentileLines(stats, 10)) lines.push_back(line);
    // Lines that are no request show at once when the log has the wrong format.
    if (stats.SkippedLines > 0)
        lines.push_back(StyledText("Skipped   : ") + styled(s.warnStyle, formatComma(stats.SkippedLines) + " lines"));
    const StyledText panel = render(s.panelStyle, joinLines(lines));
    return termkit::elm::joinHorizontal(
        {panel, renderTopHosts(stats), renderTopIPs(stats), renderTopPaths(stats), renderStatusCodes(stats)});
}

StyledText renderTopHosts(const parser::Stats& stats) {
    return renderRanking("TOP HOSTS", *stats.TopHosts, 30, shortHost);
}

StyledText renderTopIPs(const parser::Stats& stats) {
    return renderRanking("TOP IPS", *stats.TopIPs, 20, [](const std::string& ip) { return ip; });
}

StyledText renderTopPaths(const parser::Stats& stats) {
    return renderRanking("TOP PATHS", *stats.TopPaths, 30, shortHost);
}

std::vector<StyledText> percentileLines(const parser::Stats& stats, int labelWidth) {
    std::vector<StyledText> lines;
    for (const auto& [name, q] : {std::pair{"P50", 0.50}, std::pair{"P95", 0.95}, std::pair{"P99", 0.99}}) {
        lines.push_back(StyledText(fmt::format("{:<{}}: {:.1f}ms", std::string(name) + " resp", labelWidth,
                                               stats.Latency.Quantile(q) * 1000)));
    }
    return lines;
}

StyledText renderStatusCodes(const parser::Stats& stats) {
    const Styles& s = styles();
    std::int64_t classes[4] = {0, 0, 0, 0};
    for (const auto& [code, count] : stats.StatusCodes) {
        if (code >= 500) classes[3] += count;
        else if (code >= 400) classes[2] += count;
        else if (code >= 300) classes[1] += count;
        else if (code >= 200) classes[0] += count;
    }
    const termkit::elm::Style* classStyles[4] = {&s.valueStyle, &s.mutedStyle, &s.warnStyle, &s.errorStyle};
    std::vector<StyledText> lines = {styled(s.labelStyle, "STATUS CODES"), StyledText("")};
    for (int i = 0; i < 4; ++i) {
        lines.push_back(StyledText(fmt::format("{}xx : ", i + 2)) + styled(*classStyles[i], formatComma(classes[i])));
    }
    // Below the classes, the codes seen most often.
    std::vector<std::pair<std::int64_t, std::int64_t>> codes(stats.StatusCodes.begin(), stats.StatusCodes.end());
    std::stable_sort(codes.begin(), codes.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (!codes.empty()) lines.push_back(StyledText(""));
    for (std::size_t i = 0; i < codes.size() && i < topCodes; ++i) {
        lines.push_back(StyledText(fmt::format("{} : ", codes[i].first)) +
                        styled(s.valueStyle, formatComma(codes[i].second)));
    }
    return render(s.panelStyle, joinLines(lines));
}

}  // namespace emberwick::tui
