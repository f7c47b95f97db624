/*
 * Drives the dashboard through log stream faults, failed host samples and lost connections, and
 * checks what the user is told. Messages go through Update, which changes the model in place and
 * returns the commands to run; View then gives the frame whose header, footer and panels are
 * compared. Stream and link each have a health state of their own, and a link outage takes the
 * right end of the header when both have news. Elapsed times come from a manual clock, so waiting
 * is a matter of advancing it.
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
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Holds one complete request, so each copy handed to Update adds one to the LIVE request count.
const char* const requestLine = R"({"ts":1,"request":{"remote_ip":"10.0.0.1","host":"a.test","uri":"/"},"status":200})";

using State = sshclient::StreamHealth::State;

// The follow's health as the drain delivers it.
newLinesMsg healthNews(State state, std::string reason = {}) {
    // The counter lives as long as the process, so each message has a higher version than the one
    // before, in later tests too.
    static std::uint64_t version = 0;
    // The empty first member is the list of log lines: this message brings news of the stream's
    // health alone.
    return {{}, sshclient::StreamHealth{state, std::move(reason), 0, {}, ++version}};
}

TEST(StreamHealth, HeaderShowsTheStateAtTheRightOnEveryTab) {
    ManualClock clock;
    struct Case {
        std::string name;
        State state;
        std::string reason, shown;
        std::uint8_t colour;
    };
    // A LogError shows its reason in place of a state name, while Ended leaves "tail exited" out:
    // the header has to end with STREAM ENDED.
    const std::vector<Case> cases = {
        {"starting", State::Starting, "", "STARTING", colorMuted},
        {"following", State::Following, "", "FOLLOWING", colorPrimary},
        {"tail cannot read the log", State::LogError,
         "tail: cannot open '/var/log/caddy/access.log' for reading: Permission denied",
         "tail: cannot open '/var/log/caddy/access.log' for reading: Permission denied", colorError},
        {"ended", State::Ended, "tail exited", "STREAM ENDED", colorError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const viewTab tab : {tabLive, tabDay, tabErrors}) {
            model m = makeModel(clock, 200, 40);
            Update(m, healthNews(c.state, c.reason));
            m.activeTab = tab;
            const auto frame = View(m);
            const std::string header = plainLines(frame).front();
            EXPECT_THAT(header, EndsWith(c.shown));
            EXPECT_THAT(header, HasSubstr("HOST: example.com"));
            EXPECT_EQ(fgOf(frame, c.shown), c.colour);
        }
    }
}

TEST(StreamHealth, ALongReasonIsCutButTheHeaderStaysOneLine) {
    ManualClock clock;
    model m = makeModel(clock, 80, 24);
    // The first line alone has 206 characters, so in an 80-column header the cut has to fall
    // before the line break.
    Update(m, healthNews(State::LogError, "tail: " + std::string(200, 'x') + "\nsecond line"));
    const auto frame = View(m);
    ASSERT_EQ(frame.height(), 24);
    const std::string header = plainLines(frame).front();
    EXPECT_THAT(header, HasSubstr("tail: xxx"));
    EXPECT_THAT(header, EndsWith("…"));
    EXPECT_EQ(termkit::elm::lineWidth(frame.lines().front()), 80);
    EXPECT_THAT(plainLines(frame)[1], HasSubstr("[1] LIVE")) << "the reason's line break starts no row";
}

TEST(HostLoad, AFailedSampleShowsUnknownNotAnIdleServer) {
    ManualClock clock;
    model m = makeModel(clock, 200, 40);
    // A good sample comes first, so that the failed one has figures to take off the screen.
    Update(m, sysStatsMsg{42.0, 100, 1000, std::nullopt});
    // The zeros only fill the places next to the error; shown as they are, they would read as a
    // server with no load.
    Update(m, sysStatsMsg{0, 0, 0, support::wrap("host load", support::Error("cat: /proc/stat: No such file"))});
    const auto frame = View(m);
    const std::string header = plainLines(frame).front();
    EXPECT_THAT(header, HasSubstr("CPU: n/a"));
    EXPECT_THAT(header, HasSubstr("MEM: n/a"));
    EXPECT_THAT(header, Not(HasSubstr("42.0%")));
    EXPECT_EQ(fgOf(frame, "n/a"), colorError);
    // lastErrors holds one optional entry per source, indexed by the enum's value, so a fault of
    // one source does not hide that of another.
    const auto& recorded = m.lastErrors[static_cast<std::size_t>(errorSource::HostLoad)];
    ASSERT_TRUE(recorded.has_value());
    EXPECT_EQ(recorded->err.one_line(), "host load: cat: /proc/stat: No such file");
    // The next good sample brings the figures back.
    Update(m, sysStatsMsg{7.5, 100, 1000, std::nullopt});
    EXPECT_THAT(plainLines(View(m)).front(), HasSubstr("CPU: 7.5%"));
}

TEST(StreamHealth, AQuietFollowIsToldOnLive) {
    ManualClock clock;
    model m = makeModel(clock, 120, 40);
    // Ten minutes without a follow do not count: the quiet time starts at the Following news, or
    // the notice below would say 15m instead of 5m.
    clock.advance(10min);
    EXPECT_THAT(View(m).plain(), Not(HasSubstr("no new lines"))) << "not before the follow runs";
    Update(m, healthNews(State::Following));
    clock.advance(59s);
    EXPECT_THAT(View(m).plain(), Not(HasSubstr("no new lines")));
    // 59 s and 4 min 1 s make exactly five minutes.
    clock.advance(4min + 1s);
    EXPECT_THAT(View(m).plain(), HasSubstr("no new lines for 5m"));
    const auto frame = View(m);
    EXPECT_EQ(frame.height(), 40);
    // Index 38 is the last row above the footer of a 40-row frame.
    EXPECT_THAT(plainLines(frame)[38], StartsWith("╚")) << "the panels make room for the notice";
    // A line that arrives restarts the count, so 65 minutes later the notice says 1h5m and not
    // 1h10m.
    Update(m, newLinesMsg{{requestLine}});
    EXPECT_THAT(View(m).plain(), Not(HasSubstr("no new lines")));
    clock.advance(65min);
    EXPECT_THAT(View(m).plain(), HasSubstr("no new lines for 1h5m"));
    m.activeTab = tabDay;
    EXPECT_THAT(View(m).plain(), Not(HasSubstr("no new lines"))) << "LIVE only";
}

TEST(StreamHealth, ATailThatCannotReadTheLogKeepsTheDashboardAndIsRecorded) {
    ManualClock clock;
    model m = makeModel(clock, 120, 40);
    Update(m, healthNews(State::LogError, "tail: cannot open 'x' for reading: No such file"));
    // The fault stays out of m.err, and the LIVE panels are still drawn.
    EXPECT_FALSE(m.err.has_value());
    EXPECT_THAT(View(m).plain(), HasSubstr("LIVE STATS"));
    const auto& recorded = m.lastErrors[static_cast<std::size_t>(errorSource::Stream)];
    ASSERT_TRUE(recorded.has_value());
    EXPECT_EQ(recorded->err.message(), "tail: cannot open 'x' for reading: No such file");
}

using LinkState = sshclient::LinkHealth::State;

// retryIn is the wait until the next attempt; it stays zero where a state is sent without a
// countdown, as for Connecting and Refused.
linkMsg linkNews(LinkState state, std::string reason, std::chrono::milliseconds retryIn = {}) {
    static std::uint64_t version = 0;
    sshclient::LinkHealth health;
    health.state = state;
    health.reason = std::move(reason);
    health.version = ++version;
    return {health, retryIn};
}

TEST(LinkHealth, AnOutageIsToldInTheHeaderOfEveryTabWithWhatComesNext) {
    ManualClock clock;
    struct Case {
        std::string name;
        linkMsg news;
        std::string shown;
    };
    // A wait of 3500 ms reads 4s, and one of 0 ms reads "retrying" instead of a countdown at zero.
    // Refused announces no next attempt at all and points to the c key.
    const std::vector<Case> cases = {
        {"waiting for the next attempt", linkNews(LinkState::Offline, "connection lost", 3500ms),
         "OFFLINE — connection lost — retry in 4s"},
        {"the attempt is due", linkNews(LinkState::Offline, "connection lost", 0ms),
         "OFFLINE — connection lost — retrying"},
        {"attempting", linkNews(LinkState::Connecting, "connection lost"), "OFFLINE — connection lost — reconnecting"},
        {"a changed host key", linkNews(LinkState::Refused, "host key for 127.0.0.1 has changed"),
         "OFFLINE — host key for 127.0.0.1 has changed — c retries"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const viewTab tab : {tabLive, tabDay, tabWeek, tabErrors}) {
            model m = makeModel(clock, 200, 40);
            // The stream ends along with the link. Its news comes first here, and the header must
            // still show the link's outage instead of STREAM ENDED.
            Update(m, healthNews(State::Ended, "connection lost"));
            Update(m, c.news);
            m.activeTab = tab;
            const auto frame = View(m);
            EXPECT_THAT(plainLines(frame).front(), EndsWith(c.shown));
            EXPECT_EQ(fgOf(frame, c.shown), colorError);
            EXPECT_THAT(plainLines(frame).back(), HasSubstr("c reconnect"));
        }
    }
}

TEST(LinkHealth, TheCountdownRunsWithTheClockAndTheFiguresStayWhileOffline) {
    ManualClock clock;
    model m = makeModel(clock, 200, 40);
    Update(m, sysStatsMsg{42.0, 100, 1000, std::nullopt});
    Update(m, newLinesMsg{{requestLine, requestLine}});
    Update(m, linkNews(LinkState::Offline, "connection lost: the server did not answer for 15 s", 8s));
    // No message follows the one with the 8 s wait, so the 5s shown must be worked out from the
    // clock when the frame is drawn.
    clock.advance(3s);
    const std::string header = plainLines(View(m)).front();
    EXPECT_THAT(header, EndsWith("OFFLINE — connection lost: the server did not answer for 15 s — retry in 5s"));
    EXPECT_THAT(header, HasSubstr("CPU: 42.0%"));
    EXPECT_THAT(View(m).plain(), HasSubstr("Requests  : 2"));
    // No host-load sample is asked for while there is no connection to take it.
    for (int i = 0; i < 10; ++i) {
        for (const auto& command : Update(m, tickMsg{clock.clock()()}))
            EXPECT_FALSE(std::holds_alternative<fetchSysStats>(command));
    }
    const auto& recorded = m.lastErrors[static_cast<std::size_t>(errorSource::Link)];
    ASSERT_TRUE(recorded.has_value());
    EXPECT_EQ(recorded->err.message(), "connection lost: the server did not answer for 15 s");

    // The link comes back before the stream does; once both are up, the header returns to the
    // stream's state and the c key leaves the footer.
    Update(m, linkNews(LinkState::Online, ""));
    Update(m, healthNews(State::Following));
    EXPECT_THAT(plainLines(View(m)).front(), EndsWith("FOLLOWING"));
    EXPECT_THAT(plainLines(View(m)).back(), Not(HasSubstr("c reconnect")));
}

TEST(LinkHealth, CRetriesAtOnceOnlyWhileOffline) {
    ManualClock clock;
    model m = makeModel(clock, 120, 40);
    const termkit::elm::KeyMsg c{"c"};
    EXPECT_TRUE(Update(m, c).empty()) << "online there is nothing to retry";
    // Refused is included because its header shows no countdown and offers the key instead.
    for (const auto state : {LinkState::Offline, LinkState::Refused}) {
        Update(m, linkNews(state, "connection lost", 20s));
        const auto commands = Update(m, c);
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_TRUE(std::holds_alternative<reconnectNow>(commands.front()));
    }
}

TEST(LinkHealth, WhatTheOutageCutOffIsNoFaultOfItsOwnAndTheHistoryLoadsAgainOnceBack) {
    ManualClock clock;
    model m = makeModel(clock, 120, 40);
    Update(m, sysStatsMsg{42.0, 100, 1000, std::nullopt});
    // The last member, true here, marks a failure caused by the lost link: unlike a failed sample
    // on a working link, it leaves the earlier 42.0% in place and sets no error.
    Update(m, sysStatsMsg{0, 0, 0, support::Error("connection lost: Socket error: disconnected"), true});
    EXPECT_FALSE(m.hostLoadErr.has_value());
    EXPECT_THAT(plainLines(View(m)).front(), HasSubstr("CPU: 42.0%"));

    Update(m, termkit::elm::KeyMsg{"2"});
    // Two failed loads that differ in the same flag: the day's was cut off by the link, the week's
    // failed for a reason of its own and is not repeated.
    Update(m, historyLoadedMsg{tabDay, nullptr, support::Error("connection lost: Socket error: disconnected"), true});
    Update(m, historyLoadedMsg{tabWeek, nullptr, support::Error("aggregation failed: awk: syntax error"), false});
    Update(m, linkNews(LinkState::Offline, "connection lost", 1s));
    // Connecting is too early for a reload; the load waits for Online.
    EXPECT_TRUE(Update(m, linkNews(LinkState::Connecting, "connection lost")).empty());
    const auto back = Update(m, linkNews(LinkState::Online, ""));
    ASSERT_EQ(back.size(), 1u) << "only the load the link cut off is made again";
    ASSERT_TRUE(std::holds_alternative<loadHistory>(back.front()));
    EXPECT_EQ(std::get<loadHistory>(back.front()).tab, tabDay);
    // The first Online has used up the pending reload, so a repeated one must not start it twice.
    EXPECT_TRUE(Update(m, linkNews(LinkState::Online, "")).empty()) << "once";
}

TEST(StreamHealth, WhatAnOutageCouldNotReadStaysInTheHeaderAndIsRecorded) {
    ManualClock clock;
    model m = makeModel(clock, 200, 40);
    auto news = healthNews(State::Following);
    // A gap goes with a running stream: the state stays Following, and the loss is appended to it
    // in the warning colour instead of the error colour.
    news.health->gap = "4,096 bytes of the rotated log could not be read: it is gone";
    Update(m, news);
    const auto frame = View(m);
    const std::string shown = "FOLLOWING — 4,096 bytes of the rotated log could not be read: it is gone";
    EXPECT_THAT(plainLines(frame).front(), EndsWith(shown));
    EXPECT_EQ(fgOf(frame, shown), colorWarn);
    const auto& recorded = m.lastErrors[static_cast<std::size_t>(errorSource::Stream)];
    ASSERT_TRUE(recorded.has_value());
    EXPECT_EQ(recorded->err.message(), news.health->gap);
}

}  // namespace
}  // namespace emberwick::tui
