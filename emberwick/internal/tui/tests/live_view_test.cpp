/*
 * Builds a dashboard model on a manual clock, feeds it entries or messages and checks the rendered
 * text, colours and column widths. Entries reach the statistics either directly through
 * `liveStats->Add` or as raw JSON lines through `Update`, and the render functions then read the
 * model. Some tests render a single panel, others the whole frame through `View`, which matters
 * for the error screen and for text that comes from outside. Time moves just where a test advances
 * the clock, so rates can be checked as exact figures.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "emberwick/internal/parser/log_entry.hpp"
#include "emberwick/internal/tui/styles.hpp"
#include "emberwick/internal/tui/tests/dashboard_fixture.hpp"
#include "emberwick/internal/tui/view.hpp"

namespace emberwick::tui {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Builds an entry from the few fields the panels here read. The defaults let a test name just the
// field it varies; the URI stays empty unless the caller sets it afterwards, as the percentile
// test does.
parser::LogEntry request(std::string host, std::int64_t status, std::string ip = "10.0.0.1", std::int64_t size = 100,
                         double duration = 0.01) {
    parser::LogEntry e;
    e.Request.Host = std::move(host);
    e.Request.RemoteIP = std::move(ip);
    e.Status = status;
    e.Size = size;
    e.Duration = duration;
    return e;
}

TEST(LiveView, StartScreenShowsZerosAndNoData) {
    ManualClock clock;
    const model m = makeModel(clock);
    const auto frame = View(m);
    const std::string text = frame.plain();
    for (const char* row : {"Requests  : 0", "Req/sec   : 0.00", "Transfer  : 0 B", "Speed     : 0 B/s",
                            "Avg resp  : 0.0ms", "P99 resp  : 0.0ms", "2xx : 0", "3xx : 0", "4xx : 0", "5xx : 0",
                            "UP: 0s", "CPU: 0.0%", "MEM: 0%", "HOST: example.com", "q quit"}) {
        EXPECT_THAT(text, HasSubstr(row));
    }
    EXPECT_EQ(countOf(text, "no data"), 3);
    const auto hosts = plainLines(renderTopHosts(*m.liveStats));
    // Without a given size the panel is as tall as its content: the border with the title, one row
    // and the bottom border.
    ASSERT_EQ(hosts.size(), 3u);
    EXPECT_THAT(hosts[0], HasSubstr("TOP HOSTS"));
    EXPECT_THAT(hosts[1], HasSubstr("no data"));
    EXPECT_EQ(fgOf(frame, "no data"), colorMuted);
}

TEST(LiveView, RatesAreThoseOfTheLastTenSeconds) {
    ManualClock clock;
    model m = makeModel(clock);
    // The size is 1024 * 1024 bytes, which the view shows as 1 MB, so the speed in MB/s has the
    // same number as the requests per second.
    const std::string line =
        R"({"ts":1,"request":{"remote_ip":"10.0.0.1","host":"a.test","uri":"/"},"size":1048576,"status":200})";
    // Five requests a second for a minute, then nothing for twenty seconds, then a spike.
    for (int s = 0; s < 60; ++s) {
        // The clock moves before each batch, so the last batch is stamped with the time at which
        // the rates are then read. Ten batches of 5 lie in the window: 50 / 10 s = 5.00.
        clock.advance(1s);
        Update(m, newLinesMsg{std::vector<std::string>(5, line)});
    }
    EXPECT_THAT(renderLive(m).plain(), HasSubstr("Req/sec   : 5.00"));
    EXPECT_THAT(renderLive(m).plain(), HasSubstr("Speed     : 5.00 MB/s"));
    // Twenty seconds put the last batch well outside the ten-second window. Rendering alone must
    // notice this, since no message arrives in between.
    clock.advance(20s);
    EXPECT_THAT(renderLive(m).plain(), HasSubstr("Req/sec   : 0.00"));
    EXPECT_THAT(renderLive(m).plain(), HasSubstr("Speed     : 0 B/s"));
    // All 300 lines arrive at one instant and are still divided by the whole window: 300 / 10 s =
    // 30.00, not 300. The total covers the full run: 60 * 5 + 300 = 600.
    Update(m, newLinesMsg{std::vector<std::string>(300, line)});
    const std::string spike = renderLive(m).plain();
    EXPECT_THAT(spike, HasSubstr("Req/sec   : 30.00"));
    EXPECT_THAT(spike, HasSubstr("peak 30.00/s"));
    EXPECT_THAT(spike, HasSubstr("Requests  : 600"));
}

TEST(LiveView, PercentilesPathsWithoutQueryAndFrequentCodes) {
    ManualClock clock;
    model m = makeModel(clock);
    struct Sent {
        std::string uri;
        std::int64_t status;
        double duration;
        int times;
    };
    // The counts add up to 100, so a percentile is also a rank. Ranks 1 to 90 take 10 ms, 91 to 96
    // take 100 ms and 97 to 100 take 1 s, which puts P50, P95 and P99 in three different groups.
    // The two /a entries differ in their query and must merge into 90 + 6 = 96.
    for (const auto& sent : {Sent{"/a?x=1", 200, 0.010, 90}, Sent{"/a?y=2", 404, 0.100, 6}, Sent{"/b", 503, 1.0, 4}}) {
        for (int i = 0; i < sent.times; ++i) {
            auto entry = request("a.test", sent.status, "10.0.0.1", 100, sent.duration);
            entry.Request.URI = sent.uri;
            m.liveStats->Add(entry);
        }
    }
    const auto text = renderLive(m).plain();
    // Each figure within 2 % of the exact nearest-rank value (10 ms, 100 ms, 1 s).
    EXPECT_THAT(text, ::testing::ContainsRegex(R"(P50 resp  : (9\.[89]|10\.[0-2])ms)"));
    EXPECT_THAT(text, ::testing::ContainsRegex(R"(P95 resp  : (9[89]|10[0-2])\.[0-9]ms)"));
    EXPECT_THAT(text, ::testing::ContainsRegex(R"(P99 resp  : (9[89][0-9]|10[0-1][0-9])\.[0-9]ms)"));
    const auto paths = plainLines(renderTopPaths(*m.liveStats));
    // Stops the test before the rows below are indexed, should the panel be shorter than two
    // borders and two paths.
    ASSERT_GE(paths.size(), 4u);
    EXPECT_THAT(paths[0], HasSubstr("TOP PATHS"));
    EXPECT_THAT(paths[1], ::testing::ContainsRegex(R"(/a +96)"));
    EXPECT_THAT(paths[2], ::testing::ContainsRegex(R"(/b +4)"));
    const auto codes = renderStatusCodes(*m.liveStats).plain();
    EXPECT_THAT(codes, HasSubstr("200 : 90"));
    EXPECT_THAT(codes, HasSubstr("404 : 6"));
    EXPECT_THAT(codes, HasSubstr("503 : 4"));
    // Compares positions in the plain text: 6 hits of 404 have to stand before 4 hits of 503,
    // although the codes were also added in that order.
    EXPECT_LT(codes.find("404 : 6"), codes.find("503 : 4")) << "most frequent first";
}

TEST(LiveView, SkippedLinesShowOnlyWhenThereAreSome) {
    ManualClock clock;
    model m = makeModel(clock);
    m.liveStats->Add(request("a.test", 200));
    EXPECT_THAT(renderLive(m).plain(), Not(HasSubstr("Skipped")));
    // The skipped count is separate from the requests, and the figure is grouped by thousands:
    // 1234 becomes 1,234.
    m.liveStats->CountSkipped(1234);
    const auto frame = View(m);
    EXPECT_THAT(frame.plain(), HasSubstr("Skipped   : 1,234 lines"));
    EXPECT_EQ(fgOf(frame, "1,234 lines"), colorWarn);
}

TEST(Header, LoadColoursFollowThresholds) {
    struct Case {
        double cpu;
        std::int64_t used, total;
        std::string cpuText, memText;
        std::uint8_t cpuColour, memColour;
    };
    // The pairs sit on both sides of each limit: exactly 50 % CPU or 60 % memory still has the
    // normal colour, and exactly 80 % is still a warning. The colour follows the unrounded ratio:
    // 601 of 1000 is 60.1 %, printed as 60% but already coloured as a warning. 3.25 is exact in
    // binary and lies halfway, so it prints as the even 3.2.
    const std::vector<Case> cases = {
        {50.0, 600, 1000, "50.0%", "600/1000 MB (60%)", colorPrimary, colorPrimary},
        {50.1, 601, 1000, "50.1%", "601/1000 MB (60%)", colorWarn, colorWarn},
        {80.0, 800, 1000, "80.0%", "800/1000 MB (80%)", colorWarn, colorWarn},
        {80.1, 801, 1000, "80.1%", "801/1000 MB (80%)", colorError, colorError},
        {3.25, 512, 2048, "3.2%", "512/2048 MB (25%)", colorPrimary, colorPrimary},
    };
    ManualClock clock;
    for (const auto& c : cases) {
        model m = makeModel(clock, 200, 40);
        m.cpu = c.cpu;
        m.memUsed = c.used;
        m.memTotal = c.total;
        const auto header = renderHeader(m);
        EXPECT_EQ(fgOf(header, c.cpuText), c.cpuColour) << c.cpu;
        EXPECT_EQ(fgOf(header, c.memText), c.memColour) << c.memText;
    }
}

TEST(TabBar, ActiveTabIsAGreenBlock) {
    ManualClock clock;
    const model m = makeModel(clock, 80);
    const auto bar = renderTabBar(m);
    const auto lines = plainLines(bar);
    ASSERT_EQ(lines.size(), 1u);
    // The labels are plain ASCII, so 48 bytes are also 48 columns: three gaps of three, one blank
    // at each end and 8 + 9 + 10 + 10 columns of labels.
    EXPECT_EQ(lines[0].substr(0, 48), " [1] LIVE   [2] 1 DAY   [3] 1 WEEK   [4] ERRORS ");
    // The label and one column on each side form one green block.
    for (int column = 0; column < 10; ++column) EXPECT_EQ(styleAt(bar, 0, column)->bg, colorPrimary) << column;
    // The block ends after ten columns, one blank, the eight of "[1] LIVE" and one blank, so
    // column 10 already belongs to the gap.
    EXPECT_NE(styleAt(bar, 0, 10)->bg, colorPrimary);
    const auto label = styleOf(bar, "[1] LIVE");
    // The lookup gives an empty optional when the text is not found, and reading through it would
    // then be undefined.
    ASSERT_TRUE(label.has_value());
    EXPECT_EQ(label->fg, colorActiveTabText);
    EXPECT_TRUE(label->bold);
    for (const char* label : {"[2] 1 DAY", "[3] 1 WEEK", "[4] ERRORS"}) EXPECT_EQ(fgOf(bar, label), colorMuted);
}

TEST(TopHosts, SizedPanelKeepsTheLeadersAndCutsLongNames) {
    ManualClock clock;
    model m = makeModel(clock);
    const std::string longHost = std::string(40, 'b') + ".test";
    for (int i = 0; i < 3; ++i) m.liveStats->Add(request(longHost, 200));
    for (int i = 0; i < 2; ++i) m.liveStats->Add(request("例え.テスト", 200));
    // Ties by name: a, c and e fit behind the two above; g does not.
    for (const char* h : {"g.test", "a.test", "e.test", "c.test"}) m.liveStats->Add(request(h, 200));
    // Seven rows less two borders leave five for six hosts, so one has to go. Of the 24 columns,
    // borders and padding take four, and the count with its gap takes two, which leaves 18 for the
    // name: 17 letters and the ellipsis.
    const auto panel = renderTopHosts(*m.liveStats, {24, 7});
    const auto lines = plainLines(panel);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[1], "║ " + std::string(17, 'b') + "… 3 ║");
    // Five wide letters and a dot fill 11 columns, so eight blanks bring the count to the same
    // column as in the other rows. Padding by bytes or by characters would shift it.
    EXPECT_EQ(lines[2], "║ 例え.テスト        2 ║");
    EXPECT_EQ(lines[3], "║ a.test             1 ║");
    EXPECT_EQ(lines[5], "║ e.test             1 ║");
    EXPECT_THAT(panel.plain(), Not(HasSubstr("g.test")));
    for (const auto& line : panel.lines()) EXPECT_EQ(termkit::elm::lineWidth(line), 24);
    EXPECT_EQ(fgOf(panel, "3"), colorPrimary);
}

TEST(TopIPs, EmptyAddressIsCountedAndLongAddressesShownWhole) {
    ManualClock clock;
    model m = makeModel(clock);
    const std::string longIp = "2001:0db8:0000:0000:0000:ff00:0042:8329";
    m.liveStats->Add(request("a.test", 200, longIp));
    m.liveStats->Add(request("a.test", 200, ""));
    m.liveStats->Add(request("a.test", 200, ""));
    const auto lines = plainLines(renderTopIPs(*m.liveStats));
    // The two requests without an address form one entry and rank first with 2. Its name is blank
    // but padded to the 39 columns of the long address, which sets the width of the unsized panel.
    EXPECT_EQ(lines[1], "║ " + std::string(longIp.size(), ' ') + " 2 ║");
    EXPECT_EQ(lines[2], "║ " + longIp + " 1 ║");
}

TEST(StatusCodes, ClassesAndColours) {
    ManualClock clock;
    model m = makeModel(clock);
    for (std::int64_t code : {199, 200, 204, 301, 404, 403, 418, 500, 503, 600})
        m.liveStats->Add(request("a.test", code));
    // The four figures add up to nine of the ten codes: 200 and 204, then 301, then 404, 403 and
    // 418, and for 5xx one more than 500 and 503.
    const auto panel = renderStatusCodes(*m.liveStats);
    const std::string text = panel.plain();
    EXPECT_THAT(text, HasSubstr("2xx : 2"));
    EXPECT_THAT(text, HasSubstr("3xx : 1"));
    EXPECT_THAT(text, HasSubstr("4xx : 3"));
    EXPECT_THAT(text, HasSubstr("5xx : 3"));
    EXPECT_EQ(fgOf(panel, "2"), colorPrimary);
    EXPECT_EQ(fgOf(panel, "1"), colorMuted);
    EXPECT_EQ(fgOf(panel, "3"), colorWarn);
}

TEST(View, ErrorScreenReplacesEverything) {
    ManualClock clock;
    model m = makeModel(clock, 80, 24);
    m.err = support::wrap("stream", support::Error("channel refused"));
    const auto frame = View(m);
    const auto lines = plainLines(frame);
    // The error screen still fills the full height of 24 rows, and the blanks expected after each
    // text show that rows are padded as well. Otherwise parts of an earlier frame could stay
    // visible.
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_THAT(lines[0], StartsWith("ERROR: stream: channel refused   "));
    EXPECT_THAT(lines[2], StartsWith("Press q to quit.   "));
    EXPECT_EQ(fgOf(frame, "Press q to quit."), colorError);
}

TEST(View, OutsideTextIsSanitised) {
    ManualClock clock;
    model m = makeModel(clock);
    m.liveStats->Add(request("evil\x1b[2Jhost", 200, "1.2.3.4\x07"));
    const std::string text = View(m).plain();
    // Control bytes are shown in caret notation, the byte plus 0x40 after a `^`: 0x1b becomes
    // `^[`. The raw byte must be gone, since a terminal would take it as the start of a command.
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    EXPECT_EQ(text.find('\x07'), std::string::npos);
    EXPECT_THAT(text, HasSubstr("evil^[[2Jhost"));
}

TEST(View, LineBreaksInOutsideTextDoNotStartNewRows) {
    ManualClock clock;
    // The height of a frame without line breaks is the yardstick; a single raw newline in the
    // host, path or an entry would make the second frame taller.
    const int cleanHeight = View(makeModel(clock, 200, 40)).height();
    model m = makeModel(clock, 200, 40);
    m.host = "web\nhost";
    m.logPath = "/var/log/a\r\nb.log";
    m.liveStats->Add(request("evil\nhost", 200, "1.2.3.4\n"));
    const auto frame = View(m);
    EXPECT_EQ(frame.height(), cleanHeight);
    for (const char* shown : {"web^Jhost", "/var/log/a^M^Jb.log", "evil^Jhost", "1.2.3.4^J"})
        EXPECT_TRUE(contains(frame, shown)) << shown;

    // Setting the error switches the same model to the error screen, which takes its text by
    // another route and has to escape the newline too.
    m.err = support::Error("exit status 1: line one\nline two");
    EXPECT_THAT(plainLines(View(m)).front(), StartsWith("ERROR: exit status 1: line one^Jline two  "));
}

}  // namespace
}  // namespace emberwick::tui
