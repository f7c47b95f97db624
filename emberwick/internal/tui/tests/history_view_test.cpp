#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "emberwick/internal/tui/styles.hpp"
#include "emberwick/internal/tui/tests/dashboard_fixture.hpp"
#include "emberwick/internal/tui/view.hpp"

namespace emberwick::tui {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using std::chrono::sys_seconds;
using ::testing::HasSubstr;

class HistoryView : public ::testing::Test {
protected:
    void SetUp() override { useUtc(); }
};

sys_seconds at(int day, int hour) {
    return sys_seconds(std::chrono::sys_days{std::chrono::year{2025} / 3 / day} + std::chrono::hours(hour));
}

std::shared_ptr<parser::Stats> statsWith(std::int64_t requests, std::int64_t bytes) {
    auto s = parser::NewStats();
    s->TotalRequests = requests;
    s->TotalBytes = bytes;
    return s;
}

// The bar cells of a chart line: filled and empty counts.
std::pair<int, int> barCells(const std::string& line) { return {countOf(line, "▓"), countOf(line, "░")}; }

TEST_F(HistoryView, BarWidthFollowsTerminalWidth) {
    const auto stats = statsWith(1851, 1572864);
    const std::vector<parser::Bucket> buckets = {{at(4, 11), 1234, 0}, {at(4, 10), 617, 0}};
    const auto chart = renderBarChart(buckets, 1h, "LAST 24 HOURS — updated 2m5s ago", *stats, 100);
    const auto lines = plainLines(chart);
    EXPECT_THAT(lines[1], HasSubstr("REQUESTS / 1H — LAST 24 HOURS — updated 2m5s ago — TOTAL: 1,851 req, 1.50 MB"));
    // Buckets are drawn earliest first, whatever order they came in.
    EXPECT_THAT(lines[3], HasSubstr("10:00  "));
    EXPECT_EQ(barCells(lines[3]), std::make_pair(40, 40));
    EXPECT_THAT(lines[3], HasSubstr("░ 617"));
    EXPECT_EQ(barCells(lines[4]), std::make_pair(80, 0));
    EXPECT_THAT(lines[4], HasSubstr("11:00  ▓"));
    EXPECT_EQ(buckets[0].Requests, 1234) << "the caller's list keeps its order";
    for (const auto& line : lines) EXPECT_EQ(termkit::elm::StyledText(line).width(), 98);
    EXPECT_EQ(fgOf(chart, "617"), colorMuted);
}

TEST_F(HistoryView, NarrowOrUnsizedTerminalGivesTenCellBars) {
    const auto stats = statsWith(3, 0);
    const std::vector<parser::Bucket> buckets = {{at(4, 10), 3, 0}};
    // At width 20 the panel wraps the bar line; the bar still has 10 cells.
    for (int width : {0, 20}) {
        EXPECT_EQ(barCells(renderBarChart(buckets, 1h, "x", *stats, width).plain()), std::make_pair(10, 0)) << width;
    }
}

TEST_F(HistoryView, RoundingAndAllZeroBuckets) {
    const auto stats = statsWith(1, 0);
    // width 100, max 1000 (digits 4), label 5: bar width 80.
    const std::vector<parser::Bucket> halves = {{at(4, 10), 1000, 0}, {at(4, 11), 6, 0}, {at(4, 12), 7, 0}};
    const auto lines = plainLines(renderBarChart(halves, 1h, "x", *stats, 100));
    EXPECT_EQ(barCells(lines[4]).first, 0);  // 6 / 1000 * 80 = 0.48
    EXPECT_EQ(barCells(lines[5]).first, 1);  // 7 / 1000 * 80 = 0.56
    const std::vector<parser::Bucket> zeros = {{at(4, 10), 0, 0}, {at(4, 11), 0, 0}};
    const auto zeroLines = plainLines(renderBarChart(zeros, 1h, "x", *stats, 100));
    ASSERT_EQ(zeroLines.size(), 6u);
    // max 0 (digits 1): bar width 83, all empty.
    for (std::size_t i = 3; i < 5; ++i) EXPECT_EQ(barCells(zeroLines[i]), std::make_pair(0, 83)) << zeroLines[i];
    const std::vector<parser::Bucket> half = {{at(4, 10), 160, 0}, {at(4, 11), 1, 0}};
    // max 160 (digits 3): bar width 81; 1 / 160 * 81 = 0.506 -> 1 cell.
    EXPECT_EQ(barCells(plainLines(renderBarChart(half, 1h, "x", *stats, 100))[4]).first, 1);
}

TEST_F(HistoryView, TimeLabelsBySize) {
    const auto stats = statsWith(1, 0);
    const std::vector<parser::Bucket> one = {{at(4, 18), 1, 0}};  // Tuesday 4 March 2025
    EXPECT_THAT(renderBarChart(one, 6h, "x", *stats, 100).plain(), HasSubstr("Tue 18h  ▓"));
    EXPECT_THAT(renderBarChart(one, 6h, "x", *stats, 100).plain(), HasSubstr("REQUESTS / 6H"));
    EXPECT_THAT(renderBarChart(one, 24h, "x", *stats, 100).plain(), HasSubstr("04 Mar  ▓"));
    EXPECT_THAT(renderBarChart(one, 1h, "x", *stats, 100).plain(), HasSubstr("18:00  ▓"));
}

TEST_F(HistoryView, EmptyBucketListInWidePanel) {
    const auto stats = statsWith(5, 0);
    const auto lines = plainLines(renderBarChart({}, 1h, "x", *stats, 60));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_THAT(lines[1], HasSubstr("No data for this period."));
    EXPECT_EQ(termkit::elm::StyledText(lines[1]).width(), 58);
}

TEST_F(HistoryView, SlotStatesInOrder) {
    ManualClock clock;
    model m = makeModel(clock, 100, 40);
    historyState& slot = *m.history[0];
    struct Case {
        std::function<void()> set;
        std::string text;
        std::uint8_t colour;
    };
    const std::vector<Case> cases = {
        {[&] {}, "No data loaded.", colorMuted},
        {[&] { slot.loading = true; }, "▒▒ LOADING HISTORY ▒▒", colorWarn},
        {[&] {
             slot.loading = false;
             slot.loaded = true;
             slot.err = support::Error("aggregation failed: boom");
         },
         "ERROR: aggregation failed: boom", colorError},
        {[&] { slot.err.reset(); }, "No log entries found for this period.", colorMuted},
        {[&] { slot.stats = statsWith(0, 0); }, "No log entries found for this period.", colorMuted},
    };
    for (const auto& c : cases) {
        c.set();
        const auto view = renderHistory(m, 0, "LAST 24 HOURS");
        const auto lines = plainLines(view);
        ASSERT_EQ(lines.size(), 5u) << c.text;
        // Two blank rows above and below, four columns on each side.
        const std::string blank(static_cast<std::size_t>(termkit::elm::StyledText(lines[2]).width()), ' ');
        EXPECT_EQ(lines[2], "    " + c.text + "    ");
        for (int row : {0, 1, 3, 4}) EXPECT_EQ(lines[static_cast<std::size_t>(row)], blank) << c.text;
        EXPECT_EQ(fgOf(view, c.text), c.colour) << c.text;
    }
}

TEST_F(HistoryView, LoadedSlotShowsChartAndPeriodPanels) {
    ManualClock clock;
    model m = makeModel(clock, 120, 40);
    historyState& slot = *m.history[1];
    slot.loaded = true;
    slot.loadedAt = clock.clock()() - 125s;
    slot.stats = statsWith(12345, 1572864);
    slot.stats->AvgDurationMs = 12.26;
    (*slot.stats->TopHosts)["a.test"] = 12345;
    slot.stats->StatusCodes[404] = 45;
    slot.buckets = {{at(4, 6), 12000, 0}, {at(4, 0), 345, 0}};
    const std::string text = renderHistory(m, 1, "LAST 7 DAYS").plain();
    EXPECT_THAT(text, HasSubstr("REQUESTS / 6H — LAST 7 DAYS — updated 2m5s ago — TOTAL: 12,345 req, 1.50 MB"));
    EXPECT_THAT(text, HasSubstr("Tue 00h"));
    EXPECT_THAT(text, HasSubstr("PERIOD STATS"));
    EXPECT_THAT(text, HasSubstr("Requests : 12,345"));
    EXPECT_THAT(text, HasSubstr("Transfer : 1.50 MB"));
    EXPECT_THAT(text, HasSubstr("Avg resp : 12.3ms"));
    EXPECT_THAT(text, HasSubstr("4xx : 45"));
    EXPECT_THAT(lineWith(renderHistory(m, 1, "LAST 7 DAYS"), "PERIOD STATS"), HasSubstr("TOP HOSTS"));
}

}  // namespace
}  // namespace emberwick::tui
