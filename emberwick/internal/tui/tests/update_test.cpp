/*
 * Sends messages to `Update` one at a time and checks the commands it returns, the changed model
 * and at times the rendered frame. The commands are never carried out here: a test plays the other
 * side itself, by sending the result message that a load or a drain would produce. Much of the
 * file follows one history slot through its life, from first load to progress, result, refresh and
 * failure. The day tab and the ERRORS tab share a slot while the week has its own, and a slot must
 * not have two loads running at once.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "emberwick/internal/tui/tests/dashboard_fixture.hpp"
#include "emberwick/internal/tui/view.hpp"

namespace emberwick::tui {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using termkit::elm::KeyMsg;
using termkit::elm::MouseButton;
using termkit::elm::MouseMsg;
using ::testing::HasSubstr;

// A complete access-log line with a size of 1000 bytes; the counting test relies on this size and
// on the host.
const char* const requestLine =
    R"({"level":"info","ts":1741089600.5,"logger":"http.log.access","msg":"handled request",)"
    R"("request":{"remote_ip":"10.1.1.1","proto":"HTTP/1.1","method":"GET","host":"a.test","uri":"/"},)"
    R"("duration":0.004,"size":1000,"status":200})";

// Counts the commands that hold type `T`, so a test can ask for one kind without depending on the
// order of the list.
template <typename T>
int countCommands(const std::vector<Command>& cmds) {
    return static_cast<int>(
        std::count_if(cmds.begin(), cmds.end(), [](const Command& c) { return std::holds_alternative<T>(c); }));
}

// Copies the load commands out, so a test can check both how many there are and which tab and time
// range each asks for.
std::vector<loadHistory> loads(const std::vector<Command>& cmds) {
    std::vector<loadHistory> out;
    for (const auto& c : cmds)
        if (auto* l = std::get_if<loadHistory>(&c)) out.push_back(*l);
    return out;
}

// Builds a load result with a single hour, keyed by the hour's start in seconds since the epoch.
// The request count serves as a marker: a test recognises 42 or 50 on screen and knows which load
// is shown. The errors lie one second apart and do not change the counts.
std::shared_ptr<parser::AggregatedHistory> history(std::int64_t requests, std::int64_t errorCount = 0) {
    auto h = std::make_shared<parser::AggregatedHistory>();
    const auto hour =
        std::chrono::floor<std::chrono::hours>(std::chrono::sys_days{std::chrono::year{2025} / 3 / 4} + 11h);
    auto& figures = h->Hours[std::chrono::sys_seconds(hour).time_since_epoch().count()];
    figures.Requests = requests;
    figures.Bytes = requests * 100;
    figures.StatusCodes[200] = requests;
    figures.Hosts["a.test"] = requests;
    for (std::int64_t i = 0; i < errorCount; ++i)
        h->Errors.push_back(
            {std::chrono::sys_seconds(hour) + std::chrono::seconds(i), 404, "GET", "/x", "a.test", "10.0.0.1"});
    return h;
}

TEST(Init, StartsStreamTickAndSample) {
    const auto cmds = Init();
    EXPECT_EQ(countCommands<startStreaming>(cmds), 1);
    EXPECT_EQ(countCommands<tick>(cmds), 1);
    EXPECT_EQ(countCommands<fetchSysStats>(cmds), 1);
    EXPECT_EQ(cmds.size(), 3u);
}

// Each tick has to issue the next one, or the ticking would stop for good. Its drain does not
// wait, unlike the one that follows a batch of lines.
TEST(Tick, RearmsDrainsAndSamplesEveryFifthTick) {
    ManualClock clock;
    model m = makeModel(clock);
    for (int i = 1; i <= 15; ++i) {
        const auto cmds = Update(m, tickMsg{});
        EXPECT_EQ(m.ticks, i);
        EXPECT_EQ(countCommands<tick>(cmds), 1);
        // Makes sure a drain was issued before the next line takes it from the second place;
        // `std::get` throws if another kind stands there.
        ASSERT_EQ(countCommands<drainLines>(cmds), 1);
        EXPECT_FALSE(std::get<drainLines>(cmds[1]).waitForLines);
        EXPECT_EQ(countCommands<fetchSysStats>(cmds), i % 5 == 0 ? 1 : 0) << "tick " << i;
        EXPECT_EQ(countCommands<loadHistory>(cmds), 0);
    }
}

TEST(NewLines, CountsRequestLinesAndChainsTheDrain) {
    ManualClock clock;
    model m = makeModel(clock);
    // Two of the five lines are requests of 1000 bytes each. The text, the empty line and the
    // valid JSON object without a request make up the three skipped.
    auto cmds = Update(m, newLinesMsg{{requestLine, "not json", "", requestLine, R"({"msg":"no request"})"}});
    EXPECT_EQ(m.liveStats->TotalRequests, 2);
    EXPECT_EQ(m.liveStats->TotalBytes, 2000);
    EXPECT_EQ((*m.liveStats->TopHosts)["a.test"], 2);
    EXPECT_EQ(m.liveStats->SkippedLines, 3) << "every line that is no request is counted";
    ASSERT_EQ(cmds.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<drainLines>(cmds[0]));
    EXPECT_TRUE(std::get<drainLines>(cmds[0]).waitForLines) << "a chained drain waits for the next burst";

    // A batch without a single request still continues the chain of drains, because lines did
    // arrive.
    cmds = Update(m, newLinesMsg{{"garbage", "{"}});
    EXPECT_EQ(m.liveStats->TotalRequests, 2);
    EXPECT_EQ(m.liveStats->SkippedLines, 5);
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<drainLines>(cmds[0]));

    // Over-long lines are counted by the follow and join the same figure, each once.
    sshclient::StreamHealth health{.state = sshclient::StreamHealth::State::Following, .skippedLines = 2, .version = 7};
    // The health carries a running total, not an increment, so just the growth since the last
    // report is added: 5 + 2 = 7, then with a total of 3 one more makes 8, and a repeated 3 adds
    // nothing. Adding the total each time would count lines twice.
    Update(m, newLinesMsg{{requestLine}, health});
    EXPECT_EQ(m.liveStats->SkippedLines, 7);
    EXPECT_EQ(m.stream.version, 7u);
    health.skippedLines = 3;
    health.version = 8;
    // An empty batch must not ask for another drain at once; the next tick starts one again.
    cmds = Update(m, newLinesMsg{{}, health});
    EXPECT_EQ(m.liveStats->SkippedLines, 8);
    EXPECT_TRUE(cmds.empty()) << "news without lines ends the chain of drains";
    cmds = Update(m, newLinesMsg{{}, health});
    EXPECT_EQ(m.liveStats->SkippedLines, 8) << "the same health again adds nothing";
}

TEST(Keys, TabsQuitAndIgnoredKeys) {
    ManualClock clock;
    model m = makeModel(clock);
    // The offset is set by hand, so that the reset by a tab key is visible even when the key
    // selects the tab already shown.
    m.errorsScrollOffset = 7;
    EXPECT_TRUE(Update(m, KeyMsg{"1"}).empty());
    EXPECT_EQ(m.errorsScrollOffset, 0);

    for (const char* ignored : {"up", "pgdown", "5", "enter"}) {
        EXPECT_TRUE(Update(m, KeyMsg{ignored}).empty()) << ignored;
        EXPECT_EQ(m.activeTab, tabLive);
    }
    // None of the ignored keys may have touched the stop signal, which cannot be taken back once
    // it is given.
    EXPECT_FALSE(m.doneCh->stop_requested());
    auto cmds = Update(m, KeyMsg{"q"});
    EXPECT_EQ(countCommands<quit>(cmds), 1);
    EXPECT_TRUE(m.doneCh->stop_requested());
    // A second quit key only asks to quit again.
    EXPECT_EQ(countCommands<quit>(Update(m, KeyMsg{"ctrl+c"})), 1);
}

TEST(WindowAndSamples, AreStored) {
    ManualClock clock;
    model m = makeModel(clock);
    Update(m, termkit::elm::WindowSizeMsg{120, 40});
    Update(m, sysStatsMsg{12.5, 512, 2048});
    EXPECT_EQ(std::tie(m.width, m.height), std::make_tuple(120, 40));
    EXPECT_EQ(m.cpu, 12.5);
    EXPECT_EQ(std::tie(m.memUsed, m.memTotal), std::make_tuple(std::int64_t{512}, std::int64_t{2048}));
}

TEST(HistoryLoading, FirstLoadSetsLoadingAndErrorsTabSharesIt) {
    ManualClock clock;
    model m = makeModel(clock, 100, 40);
    auto cmds = Update(m, KeyMsg{"2"});
    EXPECT_EQ(m.activeTab, tabDay);
    ASSERT_EQ(loads(cmds).size(), 1u);
    const loadHistory load = loads(cmds)[0];
    EXPECT_EQ(load.tab, tabDay);
    // A window of 24 hours can reach into two calendar days: at 12:00 it begins at 13:00 on the
    // day before. The end hour counts as one of the 24, which is why 23 are subtracted.
    EXPECT_EQ(load.days, 2);
    // The 24 whole hours that end with the current one.
    EXPECT_EQ(load.since,
              std::chrono::floor<std::chrono::seconds>(std::chrono::floor<std::chrono::hours>(clock.clock()()) - 23h)
                  .time_since_epoch()
                  .count());
    EXPECT_TRUE(m.history[0]->loading);
    EXPECT_THAT(View(m).plain(), HasSubstr("▒▒ LOADING HISTORY ▒▒"));

    // "4" works on the same slot while its load runs: nothing more is issued.
    EXPECT_TRUE(Update(m, KeyMsg{"4"}).empty());
    EXPECT_THAT(View(m).plain(), HasSubstr("▒▒ LOADING ERRORS ▒▒"));
    // Ticks while the first load runs issue nothing either.
    EXPECT_EQ(countCommands<loadHistory>(Update(m, tickMsg{})), 0);

    // The message names its slot by the tab, so the result lands in the day's slot although ERRORS
    // is the tab on show.
    Update(m, historyLoadedMsg{tabDay, history(42, 3), std::nullopt});
    EXPECT_FALSE(m.history[0]->loading);
    EXPECT_TRUE(m.history[0]->loaded);
    EXPECT_THAT(View(m).plain(), HasSubstr("RECENT 4xx/5xx ERRORS — 3 entries — updated 0s ago"));
    // Going back to the day tab needs no new load, because the result just received serves both
    // tabs.
    Update(m, KeyMsg{"2"});
    EXPECT_THAT(View(m).plain(), HasSubstr("Requests : 42"));

    // The week tab has its own slot and window.
    cmds = Update(m, KeyMsg{"3"});
    ASSERT_EQ(loads(cmds).size(), 1u);
    EXPECT_EQ(loads(cmds)[0].tab, tabWeek);
    EXPECT_EQ(loads(cmds)[0].days, 8);
    EXPECT_TRUE(m.history[1]->loading);
}

TEST(HistoryLoading, ReloadAfterFiveMinutesKeepsOldDataAndNeverOverlaps) {
    ManualClock clock;
    model m = makeModel(clock, 100, 40);
    Update(m, KeyMsg{"2"});
    Update(m, historyLoadedMsg{tabDay, history(42), std::nullopt});

    // Four minutes is below the limit of five, so neither a key nor a tick starts a reload.
    clock.advance(4min);
    EXPECT_TRUE(Update(m, KeyMsg{"2"}).empty());
    EXPECT_EQ(countCommands<loadHistory>(Update(m, tickMsg{})), 0);

    // The age is now 5 min 1 s, so the tab key finds the data overdue.
    clock.advance(1min + 1s);
    auto cmds = Update(m, KeyMsg{"2"});
    ASSERT_EQ(loads(cmds).size(), 1u);
    // `loading` stands for a load with nothing to show yet. During a reload it stays false, so it
    // cannot be used to tell whether a load is running; the checks below cover that separately.
    EXPECT_FALSE(m.history[0]->loading) << "a reload keeps the old data on screen";
    EXPECT_THAT(View(m).plain(), HasSubstr("Requests : 42"));
    EXPECT_THAT(View(m).plain(), HasSubstr("updated 5m1s ago"));
    // While that reload runs, neither ticks nor keys start another load of the slot.
    EXPECT_EQ(countCommands<loadHistory>(Update(m, tickMsg{})), 0);
    EXPECT_TRUE(Update(m, KeyMsg{"4"}).empty());

    Update(m, historyLoadedMsg{tabDay, history(50), std::nullopt});
    // The result starts the five minutes afresh, so the same key that caused the reload now does
    // nothing.
    EXPECT_TRUE(Update(m, KeyMsg{"2"}).empty());
    EXPECT_THAT(View(m).plain(), HasSubstr("Requests : 50"));
}

TEST(HistoryLoading, RReloadsTheShownHistoryAtOnce) {
    ManualClock clock;
    model m = makeModel(clock, 100, 40);
    EXPECT_TRUE(Update(m, KeyMsg{"r"}).empty()) << "nothing to reload on LIVE";

    Update(m, KeyMsg{"3"});
    Update(m, historyLoadedMsg{tabWeek, history(42), std::nullopt});
    clock.advance(10s);
    auto cmds = Update(m, KeyMsg{"r"});
    ASSERT_EQ(loads(cmds).size(), 1u) << "long before the five minutes are up";
    EXPECT_EQ(loads(cmds)[0].tab, tabWeek);
    EXPECT_THAT(View(m).plain(), HasSubstr("Requests : 42")) << "the old figures stay while it loads";
    // The first reload has had no result yet, so even an explicit request is ignored.
    EXPECT_TRUE(Update(m, KeyMsg{"r"}).empty()) << "never two loads of one slot";

    // After a failed load: at once, showing that it loads.
    Update(m, historyLoadedMsg{tabWeek, nullptr, support::Error("aggregation failed: boom")});
    cmds = Update(m, KeyMsg{"r"});
    ASSERT_EQ(loads(cmds).size(), 1u);
    EXPECT_THAT(View(m).plain(), HasSubstr("LOADING HISTORY"));

    // ERRORS reloads the day's slot it shows.
    Update(m, KeyMsg{"4"});
    cmds = Update(m, KeyMsg{"r"});
    ASSERT_EQ(loads(cmds).size(), 0u) << "its first load is already running";
    Update(m, historyLoadedMsg{tabDay, history(7), std::nullopt});
    cmds = Update(m, KeyMsg{"r"});
    ASSERT_EQ(loads(cmds).size(), 1u);
    EXPECT_EQ(loads(cmds)[0].tab, tabDay);
}

TEST(HistoryLoading, ProgressShowsWhileALoadRunsAndOnlyThen) {
    ManualClock clock;
    model m = makeModel(clock, 100, 40);
    Update(m, KeyMsg{"2"});
    Update(m, historyProgressMsg{tabDay, {0, 9}});
    EXPECT_THAT(View(m).plain(), HasSubstr("▒▒ LOADING HISTORY — 0 of 9 files ▒▒"));
    Update(m, historyProgressMsg{tabDay, {3, 9}});
    EXPECT_THAT(View(m).plain(), HasSubstr("▒▒ LOADING HISTORY — 3 of 9 files ▒▒"));
    Update(m, KeyMsg{"4"});
    EXPECT_THAT(View(m).plain(), HasSubstr("▒▒ LOADING ERRORS — 3 of 9 files ▒▒")) << "the same load";
    // Progress is accepted just for a slot with a load under way. Stored here, it would show up
    // later as the state of a load that was never started.
    Update(m, historyProgressMsg{tabWeek, {1, 2}});
    EXPECT_FALSE(m.history[1]->progress) << "the week's slot has no load running";

    Update(m, historyLoadedMsg{tabDay, history(42, 1), std::nullopt});
    EXPECT_FALSE(m.history[0]->progress);
    // A report can arrive behind the result it belongs to; accepting it would leave a count on
    // screen that nothing clears.
    Update(m, historyProgressMsg{tabDay, {5, 9}});
    EXPECT_FALSE(m.history[0]->progress) << "a report after the load ended is dropped";

    // A reload keeps the figures and says how far it is in the chart's bottom border; a fresh
    // load starts without the previous load's count.
    Update(m, KeyMsg{"2"});
    Update(m, KeyMsg{"r"});
    // The border character right after "reloading" shows that no count is printed, so the 3 of 9
    // from the first load is gone.
    EXPECT_THAT(View(m).plain(), HasSubstr("╚ reloading ═"));
    EXPECT_THAT(View(m).plain(), HasSubstr("Requests : 42"));
    Update(m, historyProgressMsg{tabDay, {2, 4}});
    EXPECT_THAT(View(m).plain(), HasSubstr("╚ reloading 2 of 4 files ═"));
    // The reload belongs to the shared slot, so ERRORS shows the same count in its own border
    // while its list stays readable.
    Update(m, KeyMsg{"4"});
    EXPECT_THAT(View(m).plain(), HasSubstr("RECENT 4xx/5xx ERRORS — 1 entries"));
    EXPECT_THAT(View(m).plain(), HasSubstr("╚ reloading 2 of 4 files ═"));
    Update(m, historyLoadedMsg{tabDay, history(50), std::nullopt});
    Update(m, KeyMsg{"2"});
    EXPECT_THAT(View(m).plain(), Not(HasSubstr("reloading")));
}

TEST(HistoryLoading, TickRefreshesOnlyTheShownTab) {
    ManualClock clock;
    model m = makeModel(clock, 100, 40);
    Update(m, KeyMsg{"2"});
    Update(m, historyLoadedMsg{tabDay, history(1), std::nullopt});
    Update(m, KeyMsg{"1"});
    // An hour makes the day's data long overdue, so the missing load can be due to nothing but the
    // tab on show.
    clock.advance(1h);
    EXPECT_EQ(countCommands<loadHistory>(Update(m, tickMsg{})), 0) << "the live tab refreshes nothing";

    m.activeTab = tabErrors;  // as after "4" without its own key handling
    auto cmds = Update(m, tickMsg{});
    ASSERT_EQ(loads(cmds).size(), 1u);
    EXPECT_EQ(loads(cmds)[0].tab, tabDay);

    // A refresh is due at exactly five minutes.
    Update(m, historyLoadedMsg{tabDay, history(1), std::nullopt});
    // Exactly five minutes already counts as overdue; together with the four-minute case above
    // this fixes the limit from both sides.
    clock.advance(5min);
    EXPECT_EQ(countCommands<loadHistory>(Update(m, tickMsg{})), 1);
}

TEST(HistoryLoading, FailedRefreshShowsErrorAndKeepsData) {
    ManualClock clock;
    model m = makeModel(clock, 100, 40);
    Update(m, KeyMsg{"2"});
    Update(m, historyLoadedMsg{tabDay, history(42, 5), std::nullopt});
    clock.advance(6min);
    // The data is six minutes old, so this key starts the refresh whose failure is sent below.
    Update(m, KeyMsg{"4"});
    // Set after the key, since pressing a tab key can reset the offset.
    m.errorsScrollOffset = 2;
    Update(m, historyLoadedMsg{tabDay, nullptr, support::Error("aggregation failed: exit status 2")});
    EXPECT_THAT(View(m).plain(), HasSubstr("ERROR: aggregation failed: exit status 2"));
    // The failed result carries a null pointer for its figures, which must not replace the
    // statistics of the earlier load.
    EXPECT_EQ(m.history[0]->stats->TotalRequests, 42);
    EXPECT_EQ(m.errorsScrollOffset, 2) << "only a successful load resets the scroll";
    Update(m, KeyMsg{"2"});
    EXPECT_THAT(View(m).plain(), HasSubstr("ERROR: aggregation failed"));

    // The failed load counts as a result: retried five minutes after it arrived.
    EXPECT_TRUE(Update(m, KeyMsg{"2"}).empty());
    clock.advance(5min);
    EXPECT_EQ(countCommands<loadHistory>(Update(m, tickMsg{})), 1);
}

TEST(HistoryLoading, SuccessfulLoadOfEitherSlotResetsErrorsScroll) {
    ManualClock clock;
    model m = makeModel(clock, 100, 40);
    Update(m, KeyMsg{"4"});
    Update(m, historyLoadedMsg{tabDay, history(1, 50), std::nullopt});
    // With 50 errors on a screen of 40 rows the list is longer than its panel, so ten wheel steps
    // are possible without reaching the end.
    for (int i = 0; i < 10; ++i) Update(m, MouseMsg{MouseButton::WheelDown});
    EXPECT_EQ(m.errorsScrollOffset, 10);
    // The week's result resets the offset too, although ERRORS shows the day's list. The shown tab
    // must not change through a result that arrives in the background.
    Update(m, historyLoadedMsg{tabWeek, history(1), std::nullopt});
    EXPECT_EQ(m.errorsScrollOffset, 0);
    EXPECT_EQ(m.activeTab, tabErrors);
}

TEST(StreamError, ShowsOnlyTheErrorButKeysStillWork) {
    ManualClock clock;
    model m = makeModel(clock, 100, 40);
    Update(m, errMsg{support::Error("channel open failed")});
    EXPECT_THAT(View(m).plain(), HasSubstr("ERROR: channel open failed"));
    // The error hides the tabs but does not stop the handling behind them: the tab changes and its
    // first load is issued.
    const auto cmds = Update(m, KeyMsg{"2"});
    EXPECT_EQ(m.activeTab, tabDay);
    EXPECT_EQ(loads(cmds).size(), 1u);
    // That load is running now, yet its loading text stays hidden, because the error screen takes
    // the place of the whole frame.
    EXPECT_THAT(View(m).plain(), Not(HasSubstr("LOADING")));
}

}  // namespace
}  // namespace emberwick::tui
