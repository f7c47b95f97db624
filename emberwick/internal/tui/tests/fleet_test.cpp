// Several servers in one dashboard: the combined figures are the sums of the servers', the
// focus shows one server as its own dashboard would, and one server is the dashboard of today.

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "emberwick/internal/tui/fleet.hpp"
#include "emberwick/internal/tui/styles.hpp"
#include "emberwick/internal/tui/tests/dashboard_fixture.hpp"
#include "emberwick/internal/tui/view.hpp"
#include "termkit/core/text.hpp"

namespace emberwick::tui {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using termkit::elm::KeyMsg;
using ::testing::AnyOf;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// One access-log line in JSON. Doubled braces are fmt's escape for literal ones. The timestamp is
// the same in each line, so whatever changes with the clock in these tests comes from the time of
// arrival.
std::string line(std::string_view host, int status, std::string_view ip = "10.0.0.1", int size = 100) {
    return fmt::format(R"({{"ts":1741089600,"request":{{"remote_ip":"{}","host":"{}","method":"GET","uri":"/p"}},)"
                       R"("duration":0.01,"size":{},"status":{}}})",
                       ip, host, size, status);
}

// A fleet whose servers carry no connection error. The size goes in as a message, as a terminal
// would report it; tests that draw nothing leave it at 0.
fleet makeFleet(const ManualClock& clock, std::vector<std::string> names, int width = 0, int height = 0) {
    std::vector<fleetMember> members;
    for (auto& name : names) members.push_back({.name = std::move(name), .logPath = "/var/log/caddy/access.log"});
    fleet f = initialFleet(std::move(members), clock.clock());
    Update(f, termkit::elm::WindowSizeMsg{width, height});
    return f;
}

// `server` is the index in the list of names given to makeFleet. Going through Update brings the
// server's own figures and the combined ones up to date together.
void feed(fleet& f, std::size_t server, std::vector<std::string> lines) {
    Update(f, newLinesMsg{.lines = std::move(lines), .server = server});
}

// The servers, in the order of the commands, that are to run a command of type T. Comparing the
// whole list also catches duplicates and a wrong order.
template <typename T>
std::vector<std::size_t> serversWith(const std::vector<serverCommand>& cmds) {
    std::vector<std::size_t> out;
    for (const auto& c : cmds)
        if (std::holds_alternative<T>(c.command)) out.push_back(c.server);
    return out;
}

// One server's loaded window with all its requests in the clock's current hour, 100 bytes each. A
// failing status adds a single error entry however many requests there are, so the lengths of
// error lists do not follow the request counts.
std::shared_ptr<parser::AggregatedHistory> history(const ManualClock& clock, std::int64_t requests, std::int64_t status,
                                                   const std::string& host) {
    auto h = std::make_shared<parser::AggregatedHistory>();
    const auto hour = std::chrono::floor<std::chrono::hours>(clock.clock()());
    auto& figures = h->Hours[std::chrono::sys_seconds(hour).time_since_epoch().count()];
    figures.Requests = requests;
    figures.Bytes = requests * 100;
    figures.StatusCodes[status] = requests;
    figures.Hosts[host] = requests;
    if (status >= 400)
        h->Errors.push_back({std::chrono::sys_seconds(hour), status, "GET", "/e-" + host, host, "10.9.9.9"});
    return h;
}

TEST(Fleet, CombinedFiguresAreTheSumsOfTheServersAndTheFocusShowsOneAlone) {
    ManualClock clock;
    fleet f = makeFleet(clock, {"web1", "web2", "web3"}, 200, 50);
    // Each server's own lines: overlapping hosts and addresses, one unreadable line.
    feed(f, 0, {line("a.test", 200), line("a.test", 200), line("b.test", 404, "10.0.0.2")});
    // The third line cannot be parsed: it counts as skipped and not as a request, which leaves
    // web2 with 2 requests.
    feed(f, 1, {line("a.test", 500), line("c.test", 200, "10.0.0.3", 900), "not json"});
    feed(f, 2, {line("b.test", 200, "10.0.0.2"), line("b.test", 503)});
    // A second batch for web1 after the others have reported: the combined figures must grow by
    // it, neither replacing nor repeating the first batch. By hand: 4 + 2 + 2 = 8 requests, a.test
    // 2 + 1 = 3, and one 5xx each from web2 and web3.
    feed(f, 0, {line("c.test", 200, "10.0.0.3")});

    const parser::Stats& all = *f.all.liveStats;
    std::int64_t requests = 0, bytes = 0, skipped = 0;
    std::map<std::int64_t, std::int64_t> codes;
    parser::CountMap hosts, ips;
    for (const model& m : f.servers) {
        requests += m.liveStats->TotalRequests;
        bytes += m.liveStats->TotalBytes;
        skipped += m.liveStats->SkippedLines;
        for (const auto& [code, n] : m.liveStats->StatusCodes) codes[code] += n;
        for (const auto& [key, n] : *m.liveStats->TopHosts) hosts[key] += n;
        for (const auto& [key, n] : *m.liveStats->TopIPs) ips[key] += n;
    }
    // Pins the sum to the count by hand; otherwise servers and total could agree at zero.
    EXPECT_EQ(requests, 8);
    EXPECT_EQ(all.TotalRequests, requests);
    EXPECT_EQ(all.TotalBytes, bytes);
    EXPECT_EQ(all.SkippedLines, skipped);
    EXPECT_EQ(all.StatusCodes, codes);
    EXPECT_EQ(*all.TopHosts, hosts);
    EXPECT_EQ(*all.TopIPs, ips);
    // One latency sample per request, so the skipped line must not add one.
    EXPECT_EQ(all.Latency.Count(), requests);

    // Stops here if the start is not the combined view, since the frames and the tab steps below
    // rely on it.
    ASSERT_EQ(f.focus, focusAll);
    const std::string combined = View(shown(f)).plain();
    EXPECT_THAT(combined, HasSubstr("Requests  : 8"));
    EXPECT_THAT(combined, HasSubstr("5xx : 2"));
    EXPECT_THAT(lineWith(View(shown(f)), "a.test"), HasSubstr("a.test 3"));
    EXPECT_THAT(combined, HasSubstr("HOST: 3 servers"));
    EXPECT_THAT(combined, HasSubstr("[Tab] all 3 servers"));

    struct Focused {
        const char* name;
        const char* requests;
        const char* label;
    };
    // Each step presses tab once, so the order of this list is the order of the servers. The label
    // counts from 1 while the focus index counts from 0.
    for (const auto& want :
         {Focused{"web1", "Requests  : 4", "[Tab] web1 · 1/3"}, Focused{"web2", "Requests  : 2", "[Tab] web2 · 2/3"},
          Focused{"web3", "Requests  : 2", "[Tab] web3 · 3/3"}}) {
        Update(f, KeyMsg{"tab"});
        const std::string text = View(shown(f)).plain();
        EXPECT_THAT(text, HasSubstr(want.requests)) << want.name;
        EXPECT_THAT(text, HasSubstr(std::string("HOST: ") + want.name)) << want.name;
        EXPECT_THAT(text, HasSubstr(want.label)) << want.name;
        EXPECT_THAT(text, Not(HasSubstr("SERVERS"))) << "one server's own dashboard has no fleet panel";
    }
    Update(f, KeyMsg{"tab"});
    EXPECT_EQ(f.focus, focusAll) << "after the last server comes all of them again";
}

TEST(Fleet, FocusKeysCycleBothWays) {
    ManualClock clock;
    fleet f = makeFleet(clock, {"a", "b"});
    struct Case {
        const char* key;
        int focus;
    };
    // The focus carries over from case to case, starting at all servers. Forward it goes 0, 1,
    // all; backward from there 1, 0, all, 1; the final tab wraps from the last server to all
    // again.
    for (const auto& c : {Case{"]", 0}, Case{"]", 1}, Case{"]", focusAll}, Case{"shift+tab", 1}, Case{"[", 0},
                          Case{"[", focusAll}, Case{"[", 1}, Case{"tab", focusAll}}) {
        Update(f, KeyMsg{c.key});
        EXPECT_EQ(f.focus, c.focus) << c.key;
    }
}

// With one target the dashboard is the one-server dashboard: same frames, same commands, and
// the fleet's keys do nothing.
TEST(Fleet, OneServerIsTheDashboardOfThatServer) {
    ManualClock clock;
    fleet f = makeFleet(clock, {"example.com"}, 120, 40);
    model alone = makeModel(clock, 120, 40);
    const std::vector<std::string> lines = {line("a.test", 200), line("b.test", 500), "garbage"};
    feed(f, 0, lines);
    // Both models get the same lines on the same clock, so a difference in the frames can only
    // come from the fleet around the one server.
    Update(alone, newLinesMsg{lines});
    // The state builds up over the keys in both models. Tab and ] come first: had they moved the
    // focus, the frames after them would differ.
    for (const char* key : {"tab", "]", "2", "s", "4", "1"}) {
        const auto fleetCmds = Update(f, KeyMsg{key});
        const auto aloneCmds = Update(alone, KeyMsg{key});
        // Only the number of commands is compared, while the frames are compared in full as text.
        EXPECT_EQ(fleetCmds.size(), aloneCmds.size()) << key;
        EXPECT_EQ(View(shown(f)).plain(), View(alone).plain()) << key;
    }
    // A lone server is focused from the start, not shown as a combined view of one.
    EXPECT_EQ(f.focus, 0);
    EXPECT_THAT(View(shown(f)).plain(), Not(HasSubstr("[Tab]")));
}

TEST(Fleet, EachServerRunsItsOwnCommandsAndOneClockTicksForAll) {
    ManualClock clock;
    // The middle server carries a connection error, so the expected lists {0, 2} also show that
    // the indices stay those of the fleet and do not close up over the gap.
    std::vector<fleetMember> members = {
        {.name = "up1"}, {.name = "down", .err = support::Error("SSH connection failed: refused")}, {.name = "up2"}};
    fleet f = initialFleet(std::move(members), clock.clock());
    const auto init = Init(f);
    EXPECT_EQ(serversWith<startStreaming>(init), (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(serversWith<fetchSysStats>(init), (std::vector<std::size_t>{0, 2}));
    // Which server the tick is filed under does not matter, only that there is one.
    EXPECT_EQ(serversWith<tick>(init).size(), 1u);

    const auto ticked = Update(f, tickMsg{clock.clock()()});
    EXPECT_EQ(serversWith<tick>(ticked).size(), 1u) << "one clock, or the ticks would multiply";
    // The one tick fans out: each connected server is asked for its new lines.
    EXPECT_EQ(serversWith<drainLines>(ticked), (std::vector<std::size_t>{0, 2}));

    // The history tab, too, asks only the servers that connected.
    const auto day = Update(f, KeyMsg{"2"});
    EXPECT_EQ(serversWith<loadHistory>(day), (std::vector<std::size_t>{0, 2}));
    const auto quitting = Update(f, KeyMsg{"q"});
    EXPECT_EQ(serversWith<quit>(quitting).size(), 1u);
    // Quitting asks for a stop on every server, the one that never connected included, though the
    // program needs only one quit command.
    for (const model& m : f.servers) EXPECT_TRUE(m.doneCh->stop_requested()) << m.host;
}

TEST(Fleet, CombinedHistoryWaitsForEveryServerAndSumsTheirWindows) {
    ManualClock clock;
    useUtc();
    fleet f = makeFleet(clock, {"web1", "web2", "web3"}, 200, 50);
    Update(f, KeyMsg{"2"});
    EXPECT_THAT(View(shown(f)).plain(), HasSubstr("LOADING HISTORY"));
    // Progress is summed over those that have reported: 1 + 2 = 3 of 3 + 4 = 7. web2 has sent
    // nothing yet and adds to neither number.
    Update(f, historyProgressMsg{.tab = tabDay, .progress = {1, 3}, .server = 0});
    Update(f, historyProgressMsg{.tab = tabDay, .progress = {2, 4}, .server = 2});
    EXPECT_THAT(View(shown(f)).plain(), HasSubstr("LOADING HISTORY — 3 of 7 files")) << "the files of all servers";
    Update(f, historyLoadedMsg{.tab = tabDay, .agg = history(clock, 40, 200, "a.test"), .server = 0});
    Update(f, historyLoadedMsg{.tab = tabDay, .agg = history(clock, 2, 503, "b.test"), .server = 1});
    EXPECT_THAT(View(shown(f)).plain(), HasSubstr("LOADING HISTORY")) << "web3 is still loading";
    // A failure is an answer as well. It ends the wait, and the view is built from the two windows
    // that arrived.
    Update(f, historyLoadedMsg{.tab = tabDay, .err = support::Error("aggregation failed: boom"), .server = 2});

    const historyState& day = *f.all.history[0];
    // Has to stop the test when false, as the lines below dereference it.
    ASSERT_TRUE(day.stats);
    EXPECT_EQ(day.stats->TotalRequests, 42);
    EXPECT_EQ(day.stats->StatusCodes, (std::map<std::int64_t, std::int64_t>{{200, 40}, {503, 2}}));
    // The helper puts everything into the current hour, which is the last bucket.
    EXPECT_EQ(day.buckets.back().Requests, 42);
    // The server that failed is named, so that a sum over two of three is not taken for the whole.
    EXPECT_EQ(day.missing, (std::vector<std::string>{"web3"}));
    const std::string text = View(shown(f)).plain();
    EXPECT_THAT(text, HasSubstr("TOTAL: 42 req"));
    EXPECT_THAT(text, HasSubstr("without web3"));

    // Stacked: a legend and each server's share of the bar; `s` sums them again.
    ASSERT_EQ(day.stack.size(), 2u);
    // Two entries only: the failed server has no share to draw and no place in the legend.
    EXPECT_THAT(text, HasSubstr("▓ web1  ▒ web2"));
    // The parentheses make + repeat the whole glyph; without them a byte-wise regex would repeat
    // only its last byte.
    EXPECT_THAT(lineWith(View(shown(f)), "12:00  "), ContainsRegex("12:00  (▓)+(▒)+ 42 "))
        << "web1's 40, then web2's 2";
    // Switches to summed bars. ▓ occurs in both forms, so the glyph after it tells them apart: ▒
    // when stacked, █ when summed.
    Update(f, KeyMsg{"s"});
    EXPECT_FALSE(f.all.stackedCharts);
    EXPECT_THAT(View(shown(f)).plain(), Not(HasSubstr("▓ web1  ▒ web2")));
    EXPECT_THAT(lineWith(View(shown(f)), "12:00  "), ContainsRegex("12:00  (▓)+(█)+ 42 ")) << "summed, with its errors";

    // Each server focused shows its own window; the failed one its error.
    Update(f, KeyMsg{"tab"});
    // Tab moves from all servers to web1, then web2, then web3. The combined window has not
    // replaced what each server loaded.
    EXPECT_THAT(View(shown(f)).plain(), HasSubstr("TOTAL: 40 req"));
    Update(f, KeyMsg{"tab"});
    EXPECT_THAT(View(shown(f)).plain(), HasSubstr("TOTAL: 2 req"));
    Update(f, KeyMsg{"tab"});
    EXPECT_THAT(View(shown(f)).plain(), HasSubstr("aggregation failed: boom"));
}

// When no window arrived there is nothing to sum, so the combined view shows an error: the first
// server's, with its name in front.
TEST(Fleet, CombinedHistoryFailsOnlyWhenEveryServerFailed) {
    ManualClock clock;
    fleet f = makeFleet(clock, {"web1", "web2"}, 120, 40);
    Update(f, KeyMsg{"3"});
    Update(f, historyLoadedMsg{.tab = tabWeek, .err = support::Error("first"), .server = 0});
    Update(f, historyLoadedMsg{.tab = tabWeek, .err = support::Error("second"), .server = 1});
    EXPECT_THAT(View(shown(f)).plain(), HasSubstr("ERROR: web1: first"));
}

TEST(Fleet, AServerWhoseLinkIsDownIsListedWithWhyAndCRetriesOnlyIt) {
    ManualClock clock;
    // 200 columns leave room for the WHY column; in a narrow panel the reason would not be drawn.
    fleet f = makeFleet(clock, {"web1", "web2"}, 200, 50);
    sshclient::LinkHealth lost{.state = sshclient::LinkHealth::State::Offline, .reason = "connection lost: EOF"};
    Update(f, linkMsg{.health = lost, .retryIn = 4s, .server = 1});
    // Traffic on the healthy server goes on and still counts in the combined figures during the
    // outage.
    feed(f, 0, {line("a.test", 200)});
    auto frame = View(shown(f));
    EXPECT_THAT(lineWith(frame, "web2"), HasSubstr("OFFLINE"));
    EXPECT_THAT(lineWith(frame, "web2"), HasSubstr("connection lost: EOF"));
    EXPECT_THAT(lineWith(frame, "web1"), Not(HasSubstr("OFFLINE")));
    EXPECT_THAT(frame.plain(), HasSubstr("Requests  : 1"));
    // In the combined view the key acts on the servers whose link is down, here index 1, and
    // leaves web1's connection alone.
    EXPECT_EQ(serversWith<reconnectNow>(Update(f, KeyMsg{"c"})), (std::vector<std::size_t>{1}));
    // Focused, the server's own header tells of the outage.
    Update(f, KeyMsg{"]"});
    // The second press: the focus goes from all to web1 and then to web2.
    Update(f, KeyMsg{"]"});
    EXPECT_THAT(lineWith(View(shown(f)), "HOST: web2"), HasSubstr("OFFLINE — connection lost: EOF — retry in 4s"));

    // A default LinkHealth stands for a working link, so the header drops the outage.
    Update(f, linkMsg{.health = {}, .server = 1});
    EXPECT_THAT(lineWith(View(shown(f)), "HOST: web2"), Not(HasSubstr("OFFLINE")));
}

// Tests of whole frames for servers that differ in traffic, host load and reachability, all on one
// clock.
class FleetScreens : public ::testing::Test {
protected:
    void SetUp() override { useUtc(); }

    // Three servers, each with its own traffic; web3 could not be reached.
    fleet threeServers(int width, int height) {
        std::vector<fleetMember> members = {
            {.name = "web1.example.com", .logPath = "/var/log/caddy/access.log"},
            {.name = "web2.example.com", .logPath = "/var/log/caddy/access.log"},
            {.name = "web3.example.com",
             .logPath = "/var/log/caddy/access.log",
             .err = support::Error("SSH connection failed: dial 10.0.0.3:22: connection refused")}};
        fleet f = initialFleet(std::move(members), clock.clock());
        Update(f, termkit::elm::WindowSizeMsg{width, height});
        // 1,200 good and 34 failed requests make 1,234 for web1; web2's 7 bring the combined count
        // to 1,241.
        feed(f, 0, std::vector<std::string>(1200, line("a.test", 200)));
        feed(f, 0, std::vector<std::string>(34, line("a.test", 502)));
        feed(f, 1, std::vector<std::string>(7, line("b.test", 200)));
        Update(f, sysStatsMsg{.cpu = 12.5, .memUsed = 512, .memTotal = 2048, .server = 0});
        // The failed sample leaves web2's load unknown, yet its link stays up: it must show n/a
        // and not OFFLINE.
        Update(f, sysStatsMsg{.err = support::Error("host load: cat failed"), .server = 1});
        return f;
    }
    ManualClock clock;
};

TEST_F(FleetScreens, ServersPanelFitsEverySizeAndSaysWhatIsWrong) {
    struct Case {
        int width, height;
        bool wide;
    };
    // At 80 columns the table has 76 inside, below the 110 for wide memory, and the reason would
    // get only 6. So memory shows as 25% there and WHY is left out, while at 200 both appear in
    // full.
    for (const auto& c : {Case{80, 24, false}, Case{200, 50, true}}) {
        SCOPED_TRACE(fmt::format("{}x{}", c.width, c.height));
        const fleet f = threeServers(c.width, c.height);
        const auto frame = View(shown(f));
        const auto lines = plainLines(frame);
        ASSERT_EQ(static_cast<int>(lines.size()), c.height);
        // Measured in display columns, since borders and block glyphs take several bytes each.
        for (const auto& l : lines) EXPECT_LE(termkit::core::display_width(l), c.width) << l;
        EXPECT_THAT(frame.plain(), HasSubstr("SERVERS"));
        const std::string web1 = lineWith(frame, "web1.example.com");
        EXPECT_THAT(web1, AnyOf(HasSubstr("FOLLOWING"), HasSubstr("STARTING")));
        EXPECT_THAT(web1, HasSubstr("1,234"));
        // The spaces matter: without the leading one, the 34 in 1,234 would match as well.
        EXPECT_THAT(web1, HasSubstr(" 34 "));
        EXPECT_THAT(web1, HasSubstr("12.5%"));
        EXPECT_THAT(web1, HasSubstr(c.wide ? "512/2048 MB" : "25%"));
        const std::string web2 = lineWith(frame, "web2.example.com");
        EXPECT_THAT(web2, HasSubstr(" 7 "));
        EXPECT_THAT(web2, HasSubstr("n/a")) << "a failed sample is no idle server";
        const std::string web3 = lineWith(frame, "web3.example.com");
        EXPECT_THAT(web3, HasSubstr("OFFLINE"));
        // Checked at the wide size only; the narrow table has no column for the reason.
        if (c.wide) {
            EXPECT_THAT(web3, HasSubstr("connection refused"));
        }
        EXPECT_EQ(fgOf(frame, "OFFLINE"), colorError);
        // The combined figures above it, and the top lists still below it.
        EXPECT_THAT(frame.plain(), HasSubstr("Requests  : 1,241"));
        EXPECT_THAT(frame.plain(), HasSubstr("TOP HOSTS"));
        EXPECT_THAT(lineWith(frame, "EMBERWICK"), HasSubstr("0/3 FOLLOWING")) << "web1 and web2 have not started";
    }
}

TEST_F(FleetScreens, ManyServersAtTheSmallestSizeSayHowManyShowAndTroubleFirst) {
    std::vector<fleetMember> members;
    for (int i = 1; i <= 20; ++i) members.push_back({.name = fmt::format("node{:02}", i)});
    // Index 16 is node17, as the names count from 1. It is far enough down to be cut off if the
    // order stayed as given.
    members[16].err = support::Error("SSH connection failed: refused");
    fleet f = initialFleet(std::move(members), clock.clock());
    // Twenty servers would want 20 + 3 = 23 rows of the 24, so the panel cannot get all it asks
    // for.
    Update(f, termkit::elm::WindowSizeMsg{80, 24});
    const auto frame = View(shown(f));
    EXPECT_EQ(static_cast<int>(plainLines(frame).size()), 24);
    EXPECT_THAT(lineWith(frame, "node17"), HasSubstr("OFFLINE")) << "the one that is down, above the others";
    // Behind node17 the others keep their order, so node01 is still shown and node20, the last,
    // falls off.
    EXPECT_THAT(frame.plain(), HasSubstr("node01"));
    EXPECT_THAT(frame.plain(), Not(HasSubstr("node20")));
    EXPECT_THAT(frame.plain(), ContainsRegex("[0-9]+ of 20 · Tab shows one"));
    EXPECT_THAT(frame.plain(), HasSubstr("TOP HOSTS")) << "the lists keep their rows";
}

TEST_F(FleetScreens, ErrorsListNamesTheServerOfEachRow) {
    for (const auto& [width, height] : {std::pair{80, 24}, std::pair{200, 50}}) {
        SCOPED_TRACE(fmt::format("{}x{}", width, height));
        fleet f = threeServers(width, height);
        Update(f, KeyMsg{"4"});
        Update(f, historyLoadedMsg{.tab = tabDay, .agg = history(clock, 3, 404, "a.test"), .server = 0});
        // One second on is still the same hour, so both helpers file their entry under the same
        // time and only host and server tell the rows apart.
        clock.advance(1s);
        Update(f, historyLoadedMsg{.tab = tabDay, .agg = history(clock, 2, 500, "b.test"), .server = 1});
        const auto frame = View(shown(f));
        for (const auto& l : plainLines(frame)) EXPECT_LE(termkit::core::display_width(l), width) << l;
        EXPECT_THAT(lineWith(frame, "TIME"), HasSubstr("SERVER"));
        // Only the start of the name is expected, as the column may cut it.
        EXPECT_THAT(lineWith(frame, "/e-a.test"), HasSubstr("web1.ex"));
        EXPECT_THAT(lineWith(frame, "/e-b.test"), HasSubstr("web2.ex"));
        // One entry per server that answered, although they stand for 3 + 2 requests; web3 adds
        // none.
        EXPECT_THAT(frame.plain(), HasSubstr("2 entries"));

        // Focused on one server, the list is that server's, without the column.
        Update(f, KeyMsg{"tab"});
        // One tab from the combined view lands on web1, whose list holds only its own entry.
        const auto one = View(shown(f));
        EXPECT_THAT(lineWith(one, "TIME"), Not(HasSubstr("SERVER")));
        EXPECT_THAT(one.plain(), HasSubstr("/e-a.test"));
        EXPECT_THAT(one.plain(), Not(HasSubstr("/e-b.test")));
    }
}

TEST_F(FleetScreens, CombinedRateIsTheSumOfTheServersRates) {
    fleet f = makeFleet(clock, {"alpha", "bravo"}, 200, 50);
    // Twenty seconds outlast the ten-second rate window, so the start no longer counts: 10 × 3
    // requests over 10 seconds give 3.00, 10 × 2 give 2.00, and together 5.00.
    for (int s = 0; s < 20; ++s) {
        // The clock moves before the lines arrive, so the last batch falls into the second in
        // which the frame is drawn.
        clock.advance(1s);
        feed(f, 0, std::vector<std::string>(3, line("a.test", 200)));
        feed(f, 1, std::vector<std::string>(2, line("b.test", 200)));
    }
    const auto frame = View(shown(f));
    EXPECT_THAT(frame.plain(), HasSubstr("Req/sec   : 5.00"));
    EXPECT_THAT(lineWith(frame, "alpha"), HasSubstr(" 3.00 "));
    EXPECT_THAT(lineWith(frame, "bravo"), HasSubstr(" 2.00 "));
}

}  // namespace
}  // namespace emberwick::tui
