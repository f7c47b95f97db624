/*
 * Renders whole dashboard frames at terminal sizes from 80x24 to 300x100 and checks what stays,
 * what fits and what is dropped. busyModel fills a model by hand, View turns it into a frame, and
 * screenRows paints that frame into a cell buffer to read it back row by row. The expected figures
 * follow from the loops in busyModel, so a change there changes the counts in the tests. The
 * manual clock stands still throughout, which keeps ages and uptime fixed.
 */
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "emberwick/internal/tui/tests/dashboard_fixture.hpp"
#include "emberwick/internal/tui/view.hpp"
#include "termkit/core/buffer.hpp"
#include "termkit/elm/paint.hpp"

namespace emberwick::tui {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

struct ScreenSize {
    int width, height;
};
const ScreenSize screenSizes[] = {{80, 24}, {100, 30}, {120, 40}, {200, 50}, {300, 100}};

// A dashboard that has seen traffic (wide host names among it) and loaded both history slots.
model busyModel(const ManualClock& clock, ScreenSize size) {
    model m = makeModel(clock, size.width, size.height);
    m.cpu = 12.5;
    m.memUsed = 1234;
    m.memTotal = 4096;
    for (int i = 0; i < 60; ++i) {
        parser::LogEntry e;
        e.Request.Host = i % 3 == 0 ? "例え.テスト" : "host" + std::to_string(i % 7) + ".example.com";
        e.Request.RemoteIP = "2001:db8::" + std::to_string(i);
        e.Status = i % 5 == 0 ? 502 : 200;
        e.Size = 1000;
        // Entry i is added i % 4 + 1 times, which makes the counts unequal: the 60 entries come to
        // 15 × (1 + 2 + 3 + 4) = 150 requests.
        for (int k = 0; k <= i % 4; ++k) m.liveStats->Add(e);
    }
    // The same totals as above, put into the current second: 150 requests of 1000 bytes are 150000
    // bytes.
    m.rates.add(std::chrono::floor<std::chrono::seconds>(clock.clock()()), 150, 150000);
    for (auto& slot : m.history) {
        slot->loaded = true;
        slot->loadedAt = clock.clock()();
        // Both slots share the live statistics, so adding to liveStats later would change the
        // history panels too.
        slot->stats = m.liveStats;
        for (int hour = 0; hour < 24; ++hour)
            slot->buckets.push_back(
                {std::chrono::floor<std::chrono::hours>(clock.clock()()) - std::chrono::hours(hour), 100 + hour, 1000});
        // The path is 216 characters long, more than four of the five test widths, so the ERRORS
        // rows have to be cut to keep the frame's width.
        for (int i = 0; i < 100; ++i)
            slot->errors.push_back({std::chrono::floor<std::chrono::seconds>(clock.clock()()) - std::chrono::seconds(i),
                                    404, "GET", "/very/long/path/" + std::string(200, 'x'), "例え.テスト", "10.0.0.1"});
    }
    return m;
}

// The frame as a terminal of that size shows it.
std::vector<std::string> screenRows(const model& m, ScreenSize size) {
    // Reading back from cells, rather than from the frame's lines, also puts the double-width host
    // names through the painting.
    termkit::core::Buffer screen(size.width, size.height);
    termkit::elm::paint(View(m), screen);
    std::vector<std::string> rows;
    for (int y = 0; y < size.height; ++y) rows.push_back(screen.row_text(y));
    return rows;
}

TEST(Frame, EveryTabKeepsHeaderTabBarAndFooterAtEverySize) {
    ManualClock clock;
    for (const auto size : screenSizes) {
        for (const viewTab tab : {tabLive, tabDay, tabWeek, tabErrors}) {
            model m = busyModel(clock, size);
            m.activeTab = tab;
            const auto frame = View(m);
            const std::string where = fmt::format("{}x{} tab {}", size.width, size.height, tab);
            // Exactly one terminal of lines, none wider than the terminal: nothing wraps or scrolls.
            ASSERT_EQ(frame.height(), size.height) << where;
            // Equality also demands that short lines are filled up to the right edge.
            for (const auto& line : frame.lines()) ASSERT_EQ(termkit::elm::lineWidth(line), size.width) << where;
            const auto rows = screenRows(m, size);
            EXPECT_THAT(rows.front(), HasSubstr("HOST: example.com")) << where;
            EXPECT_THAT(rows.front(), HasSubstr("CPU: 12.5%")) << where;
            EXPECT_THAT(rows.front(), HasSubstr("MEM: ")) << where;
            EXPECT_THAT(rows[1], HasSubstr("[1] LIVE")) << where;
            EXPECT_THAT(rows[1], HasSubstr("[4] ERRORS")) << where;
            EXPECT_THAT(rows.back(), HasSubstr("q quit")) << where;
        }
    }
}

// LIVE of the busy model as a terminal of that size shows it: its rows and all of them joined.
struct LiveScreen {
    std::vector<std::string> rows;
    std::string text;
    std::string where;
};

LiveScreen liveScreen(const ManualClock& clock, ScreenSize size) {
    LiveScreen s{screenRows(busyModel(clock, size), size), "", fmt::format("{}x{}", size.width, size.height)};
    // The line break after each row keeps a search from matching text that runs from one row into
    // the next.
    for (const auto& row : s.rows) s.text += row + "\n";
    return s;
}

TEST(Frame, LiveShowsEveryPanelWhole) {
    ManualClock clock;
    for (const auto size : screenSizes) {
        const auto [rows, screen, where] = liveScreen(clock, size);
        for (const char* title : {"LIVE STATS", "STATUS CODES", "REQ/S", "TOP HOSTS", "TOP IPS", "TOP PATHS"})
            EXPECT_THAT(screen, HasSubstr(title)) << where;
        // Status 502 falls on i = 0, 5, 10, 15, which are added 1, 2, 3 and 4 times: 10 in every
        // 20 entries, 30 in all 60.
        for (const char* figure : {"5xx : 30", "Requests  : 150", "例え.テスト"})
            EXPECT_THAT(screen, HasSubstr(figure)) << where;
        // The ranking panels close on the last content row: none is cut off at the bottom.
        EXPECT_THAT(rows[static_cast<std::size_t>(size.height - 2)], StartsWith("╚")) << where;
        EXPECT_THAT(rows[static_cast<std::size_t>(size.height - 2)], EndsWith("╝")) << where;
    }
}

TEST(Frame, RankingsShowAsManyEntriesAsFit) {
    ManualClock clock;
    // Eight distinct hosts and sixty addresses: the hosts all fit at every size, the addresses
    // fill every row their panel has.
    for (const auto size : screenSizes) {
        const auto [rows, screen, where] = liveScreen(clock, size);
        // The leading dot leaves out the header's own "HOST: example.com"; i % 7 gives the seven
        // names host0 to host6.
        EXPECT_EQ(countOf(screen, ".example.com"), 7) << where;
        EXPECT_EQ(countOf(screen, "例え.テスト"), 1) << where;
        // The title sits in the panel's top border, so the row found here is where the panel
        // starts.
        const auto title = std::find_if(rows.begin(), rows.end(),
                                        [](const auto& r) { return r.find("TOP IPS") != std::string::npos; });
        ASSERT_NE(title, rows.end()) << where;
        const int panelRows = static_cast<int>(rows.end() - title) - 3;  // its borders and the footer
        // A panel with more than 60 rows runs out of addresses first.
        EXPECT_EQ(countOf(screen, "2001:db8::"), std::min(panelRows, 60)) << where;
    }
}

TEST(Frame, HeaderDropsDetailsByPriorityAndStaysOneLine) {
    ManualClock clock;
    struct Case {
        int width;
        std::vector<std::string> shown, dropped;
    };
    // From wide to narrow: at 80 columns the ornaments and the absolute memory figures are gone
    // and the share stays, 1234 / 4096 = 30%; at 40 the program name, log path and uptime are gone
    // too, while host and CPU remain.
    const std::vector<Case> cases = {
        {200, {"░▒▓ EMBERWICK ▓▒░", "LOG: /var/log/caddy/access.log", "UP: 0s", "MEM: 1234/4096 MB (30%)"}, {}},
        {80, {"EMBERWICK", "HOST: example.com", "CPU: 12.5%", "MEM: 30%"}, {"░▒▓", "1234/4096"}},
        {40, {"HOST: example.com", "CPU: 12.5%"}, {"EMBERWICK", "LOG:", "UP:"}},
    };
    for (const auto& c : cases) {
        const model m = busyModel(clock, {c.width, 24});
        const auto frame = View(m);
        const std::string header = plainLines(frame).front();
        for (const auto& text : c.shown) EXPECT_THAT(header, HasSubstr(text)) << c.width;
        for (const auto& text : c.dropped) EXPECT_THAT(header, Not(HasSubstr(text))) << c.width;
    }
}

TEST(Frame, ResizeRedrawsAtTheNewSizeInOneStep) {
    ManualClock clock;
    model m = busyModel(clock, {200, 50});
    // Update changes the model in place, so the very next View has to be laid out for 80x24, with
    // no further message in between.
    Update(m, termkit::elm::WindowSizeMsg{80, 24});
    const auto frame = View(m);
    EXPECT_EQ(frame.height(), 24);
    EXPECT_EQ(frame.width(), 80);
}

}  // namespace
}  // namespace emberwick::tui
