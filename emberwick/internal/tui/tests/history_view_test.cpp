/*
 * Checks the history tabs, from the bar chart alone up to the whole frame. renderBarChart takes
 * buckets, their length, labels, totals and an area, and is tested for cell counts, merged rows,
 * titles and time labels. renderHistory is then tested on the model's history slots, where slot 0
 * is the day and slot 1 the week: it shows a message, or the chart with its panels, depending on
 * the slot's state. The tests fill the slots directly, with no load command involved, and check
 * colours where they carry meaning.
 */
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
    // The expected labels, such as 10:00 and Tue 18h, are in UTC; in the machine's own zone they
    // would differ from place to place.
    void SetUp() override { useUtc(); }
};

// The times lie in March 2025, where day 4 is a Tuesday; the weekday labels rely on that.
sys_seconds at(int day, int hour) {
    return sys_seconds(std::chrono::sys_days{std::chrono::year{2025} / 3 / day} + std::chrono::hours(hour));
}

// Sets the two totals and leaves the rest as NewStats made it. The totals need not match the
// buckets, which lets a test tell the one from the other.
std::shared_ptr<parser::Stats> statsWith(std::int64_t requests, std::int64_t bytes) {
    auto s = parser::NewStats();
    s->TotalRequests = requests;
    s->TotalBytes = bytes;
    return s;
}

// The bar cells of a chart line: plain, error and empty counts.
struct Cells {
    int ok, failed, track;
    // The defaulted operator also brings the == that EXPECT_EQ needs.
    auto operator<=>(const Cells&) const = default;
};
Cells barCells(const std::string& line) { return {countOf(line, "▓"), countOf(line, "█"), countOf(line, "░")}; }

// Returns n consecutive one-hour buckets, oldest first, with 10 bytes per request and no errors; n
// = 0 gives an empty list.
std::vector<parser::Bucket> hours(int n, std::int64_t requests) {
    std::vector<parser::Bucket> out;
    for (int i = 0; i < n; ++i) out.push_back({at(4, 0) + std::chrono::hours(i), requests, requests * 10, 0});
    return out;
}

TEST_F(HistoryView, BarsFillTheWidthShowTheErrorShareAndEmptyHoursAsZero) {
    // The buckets below add up to 1500 requests, so the 1,851 in the title can come only from the
    // stats. 1572864 bytes are 1.5 × 1024 × 1024, hence 1.50 MB.
    const auto stats = statsWith(1851, 1572864);
    // Given newest first: drawn oldest first.
    const std::vector<parser::Bucket> buckets = {
        {at(4, 12), 1000, 0, 250}, {at(4, 11), 0, 0, 0}, {at(4, 10), 500, 0, 1}};
    const auto chart = renderBarChart(buckets, 1h, {"LAST 24 HOURS", "updated 2m5s ago", ""}, *stats, {100, 5});
    const auto lines = plainLines(chart);
    // Three bars and two borders; the test stops here on a mismatch because the lines are indexed
    // below.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_THAT(lines[0], HasSubstr("REQUESTS / 1H — LAST 24 HOURS — updated 2m5s ago — TOTAL: 1,851 req, 1.50 MB"));
    // 100 columns: border and padding 4, label 5, blanks 3, count 5: 83 cells.
    EXPECT_THAT(lines[1], HasSubstr("10:00  ▓"));
    // 500 against the highest count, 1000, is 41.5 of 83 cells, drawn as 42. One error in 500 is
    // far less than a cell, yet it gets one: 41 plain, 1 error and 41 empty.
    EXPECT_EQ(barCells(lines[1]), (Cells{41, 1, 41})) << "one error still shows";
    EXPECT_THAT(lines[1], HasSubstr("░ 500"));
    EXPECT_THAT(lines[2], HasSubstr("11:00  ░"));
    // An hour without requests keeps its row, filled with empty cells.
    EXPECT_EQ(barCells(lines[2]), (Cells{0, 0, 83}));
    EXPECT_THAT(lines[2], HasSubstr("░ 0 "));
    // The highest count fills all 83 cells; 250 errors in 1000 are 20.75 of them, rounded to 21,
    // which leaves 62.
    EXPECT_EQ(barCells(lines[3]), (Cells{62, 21, 0}));
    for (const auto& line : lines) EXPECT_EQ(termkit::elm::StyledText(line).width(), 100);
    EXPECT_EQ(fgOf(chart, "█"), colorError);
    EXPECT_EQ(fgOf(chart, "500"), colorMuted);
}

TEST_F(HistoryView, FewRowsMergeNeighbouringBarsAndTheTitleSaysSo) {
    const auto stats = statsWith(1, 0);
    struct Case {
        const char* name;
        int bars;
        std::chrono::hours size;
        int height;
        std::string title;
        std::size_t rows;
        std::string firstLabel;
    };
    // Two lines of the height are borders, the rest can hold bars. Height 10 has 8 rows for 24
    // bars, so 3 go in a row and the title says 3H. The first label keeps the format of the
    // unmerged bucket size, even when the title says DAY.
    for (const auto& c : {
             Case{"a row per hour", 24, 1h, 26, "REQUESTS / 1H", 24, "00:00"},
             Case{"two hours a row", 24, 1h, 14, "REQUESTS / 2H", 12, "00:00"},
             Case{"three hours a row", 24, 1h, 10, "REQUESTS / 3H", 8, "00:00"},
             // 28 bars in 9 rows: 4 a row (7 rows), counted from the newest.
             Case{"four bars a row, counted from the newest", 28, 6h, 11, "REQUESTS / DAY", 7, "Tue 00h"},
             Case{"one row", 24, 1h, 3, "REQUESTS / DAY", 1, "00:00"},
         }) {
        std::vector<parser::Bucket> buckets;
        // Bar i counts i + 1 requests, so a row's sum tells which bars went into it. They are
        // given oldest first here and newest first in the test above: the chart has to order them
        // by time either way.
        for (int i = 0; i < c.bars; ++i) buckets.push_back({at(4, 0) + c.size * i, i + 1, 0, 0});
        const auto lines = plainLines(renderBarChart(buckets, c.size, {"x", "", ""}, *stats, {100, c.height}));
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.height)) << c.name;
        EXPECT_THAT(lines[0], HasSubstr(c.title)) << c.name;
        std::size_t rows = 0;
        // The buckets all have requests and no errors, so a line with a plain cell is a row of
        // bars.
        for (const auto& line : lines) rows += countOf(line, "▓") > 0 ? 1 : 0;
        EXPECT_EQ(rows, c.rows) << c.name;
        EXPECT_THAT(lines[1], HasSubstr(c.firstLabel)) << c.name;
        // The newest row holds the newest bars: their sum is its count.
        const std::size_t merged = (static_cast<std::size_t>(c.bars) + c.rows - 1) / c.rows;
        std::int64_t newest = 0;
        // Counts down from the newest bar: for 28 bars merged by 4 the sum is 28 + 27 + 26 + 25 =
        // 106.
        for (std::size_t i = 0; i < merged; ++i) newest += c.bars - static_cast<std::int64_t>(i);
        EXPECT_THAT(lines[c.rows], HasSubstr(" " + std::to_string(newest) + " ")) << c.name;
    }
}

TEST_F(HistoryView, TheTitleKeepsWhatFitsAndTheBottomBorderSaysWhatRuns) {
    const auto stats = statsWith(1851, 1572864);
    const ChartLabels labels{"LAST 24 HOURS", "updated 2m5s ago", "reloading 3 of 9 files"};
    struct Case {
        int width;
        std::string title;
    };
    // Parts go in a fixed order as the width shrinks: first the total, then the period, and at
    // last the age is cut. Corners and blanks take 4 columns, so width 30 leaves 26, exactly the
    // length of the cut title.
    for (const auto& c : {
             Case{100, "REQUESTS / 1H — LAST 24 HOURS — updated 2m5s ago — TOTAL: 1,851 req, 1.50 MB"},
             Case{60, "REQUESTS / 1H — LAST 24 HOURS — updated 2m5s ago"},
             Case{40, "REQUESTS / 1H — updated 2m5s ago"},
             Case{30, "REQUESTS / 1H — updated 2…"},
         }) {
        const auto lines = plainLines(renderBarChart(hours(3, 10), 1h, labels, *stats, {c.width, 5}));
        // Border fill or the corner right after it: nothing more of the title follows.
        EXPECT_TRUE(lines.front().starts_with("╔ " + c.title + " ═") || lines.front() == "╔ " + c.title + " ╗")
            << lines.front();
        EXPECT_TRUE(lines.back().starts_with("╚ reloading 3 of 9 files ═")) << lines.back();
    }
    // With an empty third label the same chart must leave the bottom border without text.
    EXPECT_THAT(
        plainLines(renderBarChart(hours(3, 10), 1h, {"LAST 24 HOURS", "updated 2m5s ago", ""}, *stats, {60, 5})).back(),
        Not(HasSubstr("reloading")));
}

TEST_F(HistoryView, TimeLabelsBySize) {
    const auto stats = statsWith(1, 0);
    const std::vector<parser::Bucket> one = {{at(4, 18), 1, 0, 0}};  // Tuesday 4 March 2025
    // The label follows the bucket size: weekday and hour for 6h, the date for a day, the clock
    // time for 1h.
    EXPECT_THAT(renderBarChart(one, 6h, {"x", "", ""}, *stats, {100, 5}).plain(), HasSubstr("Tue 18h  ▓"));
    EXPECT_THAT(renderBarChart(one, 6h, {"x", "", ""}, *stats, {100, 5}).plain(), HasSubstr("REQUESTS / 6H"));
    EXPECT_THAT(renderBarChart(one, 24h, {"x", "", ""}, *stats, {100, 5}).plain(), HasSubstr("04 Mar  ▓"));
    EXPECT_THAT(renderBarChart(one, 1h, {"x", "", ""}, *stats, {100, 5}).plain(), HasSubstr("18:00  ▓"));
}

TEST_F(HistoryView, FitsTheContentAreaAtEverySize) {
    struct Case {
        int width, height;
        const char* dayTitle;
        const char* weekTitle;
    };
    // The titles show how many rows the chart got. At 120x40 the 24 hours have a row each, but the
    // week's 28 bars do not fit and go in pairs of 6h, hence 12H.
    for (const auto& c :
         {Case{80, 24, "REQUESTS / 3H", "REQUESTS / DAY"}, Case{100, 30, "REQUESTS / 2H", "REQUESTS / 12H"},
          Case{120, 40, "REQUESTS / 1H", "REQUESTS / 12H"}, Case{200, 50, "REQUESTS / 1H", "REQUESTS / 6H"},
          Case{300, 100, "REQUESTS / 1H", "REQUESTS / 6H"}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        ManualClock clock;
        model m = makeModel(clock, c.width, c.height);
        for (int slot : {0, 1}) {
            // A reference, so that the slot in the model itself is filled.
            historyState& h = *m.history[static_cast<std::size_t>(slot)];
            h.loaded = true;
            h.loadedAt = clock.clock()();
            h.stats = statsWith(24000, 1000);
            h.stats->StatusCodes = {{200, 20000}, {404, 3000}, {500, 1000}};
            // Counts rise with i, so the address ending in 249 leads its ranking with 49, which
            // the test looks for below.
            for (int i = 0; i < 50; ++i) {
                (*h.stats->TopIPs)["203.0.113." + std::to_string(200 + i)] = i;
                (*h.stats->TopPaths)["/p" + std::to_string(i)] = i;
            }
            (*h.stats->TopHosts)["www.example.test"] = 24000;
            h.buckets = hours(slot == 0 ? 24 : 28, 1000);
        }
        for (const auto& [slot, title] : {std::pair{0, c.dayTitle}, std::pair{1, c.weekTitle}}) {
            const auto view = renderHistory(m, slot, slot == 0 ? "LAST 24 HOURS" : "LAST 7 DAYS");
            const auto lines = plainLines(view);
            // Header, tab bar and footer take the other three rows of the terminal.
            ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.height - 3)) << slot;
            for (const auto& line : lines) EXPECT_EQ(termkit::elm::StyledText(line).width(), c.width) << line;
            EXPECT_THAT(lines[0], HasSubstr(title)) << slot;
            const std::string text = view.plain();
            for (const char* panel : {"PERIOD STATS", "TOP HOSTS", "TOP IPS", "TOP PATHS", "STATUS CODES"})
                EXPECT_THAT(text, HasSubstr(panel)) << slot;
            EXPECT_THAT(text, HasSubstr("P99 resp")) << slot;
            EXPECT_GT(countOf(text, "/p"), 2) << slot;
            EXPECT_EQ(countOf(text, "203.0.113."), countOf(text, "/p")) << "as many paths as addresses";
            // Names and addresses whole, and no title cut: nothing on screen ends in "…".
            EXPECT_THAT(text, HasSubstr("www.example.test 24,000")) << slot;
            EXPECT_THAT(text, HasSubstr("203.0.113.249 49")) << slot;
            EXPECT_EQ(countOf(text, "…"), 0) << text;
        }
        // The whole frame still fits: header, tab bar and footer stay.
        m.activeTab = tabDay;
        const auto frame = plainLines(View(m));
        ASSERT_EQ(frame.size(), static_cast<std::size_t>(c.height));
        EXPECT_THAT(frame[1], HasSubstr("[2] 1 DAY"));
        EXPECT_THAT(frame.back(), HasSubstr("q quit"));
    }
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
    // Each step changes the slot that the step before left behind, so the order of the cases
    // matters: the error shows although loaded is set, and clearing it uncovers the message for an
    // empty period.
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
        // The message box is sized to its text and does not fill the content area.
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
    // 125 s before the clock's time, which the title words as 2m5s.
    slot.loadedAt = clock.clock()() - 125s;
    slot.stats = statsWith(12345, 1572864);
    // Shown with one decimal: 12.26 becomes 12.3ms.
    slot.stats->AvgDurationMs = 12.26;
    (*slot.stats->TopHosts)["a.test"] = 12345;
    slot.stats->StatusCodes[404] = 45;
    // Newest first and six hours apart; the counts add up to the 12345 in the stats.
    slot.buckets = {{at(4, 6), 12000, 0, 0}, {at(4, 0), 345, 0, 0}};
    const std::string text = renderHistory(m, 1, "LAST 7 DAYS").plain();
    EXPECT_THAT(text, HasSubstr("REQUESTS / 6H — LAST 7 DAYS — updated 2m5s ago — TOTAL: 12,345 req, 1.50 MB"));
    EXPECT_THAT(text, HasSubstr("Tue 00h"));
    EXPECT_THAT(text, HasSubstr("PERIOD STATS"));
    EXPECT_THAT(text, HasSubstr("Requests : 12,345"));
    EXPECT_THAT(text, HasSubstr("Transfer : 1.50 MB"));
    EXPECT_THAT(text, HasSubstr("Avg resp : 12.3ms"));
    EXPECT_THAT(text, HasSubstr("4xx : 45"));
    // Both titles on one line mean that the panels stand side by side at 120 columns.
    EXPECT_THAT(lineWith(renderHistory(m, 1, "LAST 7 DAYS"), "PERIOD STATS"), HasSubstr("TOP HOSTS"));
}

}  // namespace
}  // namespace emberwick::tui
