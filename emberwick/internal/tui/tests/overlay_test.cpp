/*
 * Drives the model with key, wheel and failure messages through `Update`, then reads the overlay,
 * tab and scroll offset from the model or the text from `View`. An overlay sits on top of a tab:
 * it takes the keys first, holds back scrolling beneath it and closes when a tab key is pressed.
 * The scrolling tests start from `withErrors`, which fills the day's history slot by hand, so no
 * load has to run first. The failure list depends on the manual clock for its times and ages.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "emberwick/internal/tui/overlay.hpp"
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
using ::testing::Not;

// Puts the model on the ERRORS tab as if the day's load had just finished with `n` blank errors.
// `loadedAt` is set to the clock's present time, so the slot does not count as overdue. The tab is
// set directly, because the key "4" would run the handling that may start a load.
model withErrors(const ManualClock& clock, int n, int width = 100, int height = 30) {
    model m = makeModel(clock, width, height);
    historyState& slot = *m.history[0];
    slot.loaded = true;
    slot.loadedAt = clock.clock()();
    for (int i = 0; i < n; ++i) slot.errors.push_back({});
    m.activeTab = tabErrors;
    return m;
}

TEST(Overlays, KeysOpenAndCloseThem) {
    ManualClock clock;
    struct Case {
        std::string name;
        std::vector<std::string> keys;
        overlayKind open;
        viewTab tab;
    };
    const std::vector<Case> cases = {
        {"? opens the help", {"?"}, overlayKind::Help, tabLive},
        {"? closes it again", {"?", "?"}, overlayKind::None, tabLive},
        {"Esc closes it", {"?", "esc"}, overlayKind::None, tabLive},
        {"e opens the errors", {"e"}, overlayKind::Errors, tabLive},
        {"e over the help swaps", {"?", "e"}, overlayKind::Errors, tabLive},
        {"a tab key closes and switches", {"e", "4"}, overlayKind::None, tabErrors},
        {"other keys leave it open", {"?", "x", "j"}, overlayKind::Help, tabLive},
    };
    for (const auto& c : cases) {
        model m = makeModel(clock);
        // "4" is let through because switching to an empty history issues its first load; the
        // other keys here must issue nothing. `Update` is the left operand, so it runs for "4" as
        // well.
        for (const auto& key : c.keys) EXPECT_TRUE(Update(m, KeyMsg{key}).empty() || key == "4") << c.name;
        EXPECT_EQ(m.overlay, c.open) << c.name;
        EXPECT_EQ(m.activeTab, c.tab) << c.name;
    }
}

TEST(Overlays, QuitKeysWorkAlsoOverAnOverlay) {
    ManualClock clock;
    for (const char* key : {"q", "Q", "ctrl+c"}) {
        model m = makeModel(clock);
        Update(m, KeyMsg{"?"});
        const auto cmds = Update(m, KeyMsg{key});
        ASSERT_EQ(cmds.size(), 1u) << key;
        EXPECT_TRUE(std::holds_alternative<quit>(cmds.front())) << key;
        // Quitting takes two steps: the command ends the program and the stop request signals the
        // background work, so both have to happen even while the help is open.
        EXPECT_TRUE(m.doneCh->stop_requested()) << key;
    }
}

TEST(Overlays, HelpListsTheKeysOfTheTabWithinTheFrame) {
    ManualClock clock;
    for (const auto& size : {std::pair{80, 24}, std::pair{200, 50}}) {
        model m = withErrors(clock, 0, size.first, size.second);
        Update(m, KeyMsg{"?"});
        const auto frame = View(m);
        ASSERT_EQ(frame.height(), size.second);
        const std::string text = frame.plain();
        // The header stays in the first row, so the overlay covers just the body of the frame.
        EXPECT_THAT(plainLines(frame).front(), HasSubstr("HOST: example.com"));
        EXPECT_THAT(text, HasSubstr("KEYS — ERRORS"));
        for (const auto& key : helpKeys(tabErrors)) {
            EXPECT_THAT(text, HasSubstr(std::string(key.keys))) << key.keys;
            EXPECT_THAT(text, HasSubstr(std::string(key.what))) << key.keys;
        }
    }
    model live = makeModel(clock);
    Update(live, KeyMsg{"?"});
    EXPECT_THAT(View(live).plain(), HasSubstr("KEYS — LIVE"));
    EXPECT_THAT(View(live).plain(), Not(HasSubstr("PgUp"))) << "LIVE does not scroll";
}

TEST(Overlays, ErrorsShowEachSourcesLastFailureInFull) {
    ManualClock clock;
    model m = makeModel(clock, 80, 24);
    Update(m, KeyMsg{"e"});
    EXPECT_THAT(View(m).plain(), HasSubstr("No errors so far."));

    // At 150 letters the text is wider than the 80-column screen and must wrap over several rows.
    // Counting the letters afterwards shows that none was lost at a break.
    const std::string longCause(150, 'z');
    Update(m, sysStatsMsg{0, 0, 0, support::wrap("host load", support::Error("first failure"))});
    // The failures of one source lie two seconds apart, so the kept entry must carry the second
    // time, 12:00:02. The later 65 seconds then give its age as 1m5s.
    clock.advance(2s);
    Update(m, sysStatsMsg{0, 0, 0, support::wrap("host load", support::Error(longCause + " END"))});
    Update(m, historyLoadedMsg{tabDay, nullptr, support::Error("aggregation failed: awk: line 1:\nsyntax error")});
    clock.advance(65s);
    const std::string text = View(m).plain();
    EXPECT_THAT(text, HasSubstr("HOST LOAD  12:00:02 (1m5s ago)"));
    EXPECT_THAT(text, Not(HasSubstr("first failure"))) << "only the last failure of a source";
    // Wrapped to the overlay, never cut: every part of the long text is on screen.
    EXPECT_THAT(text, HasSubstr("END"));
    EXPECT_EQ(countOf(text, "z"), 150);
    EXPECT_THAT(text, HasSubstr("HISTORY"));
    EXPECT_THAT(text, HasSubstr("aggregation failed: awk: line 1:"));
    EXPECT_THAT(text, HasSubstr("syntax error"));
    // A source that has not failed gets no heading.
    EXPECT_THAT(text, Not(HasSubstr("STREAM")));
}

TEST(ErrorsScrolling, KeysAndWheelMoveWithinTheList) {
    ManualClock clock;
    // 100 rows, 24 of them on a 100x30 screen (frame 3, panel border and heading 3).
    struct Case {
        std::string key;
        int from, to;
    };
    // The largest offset is 100 - 24 = 76, where the last row sits at the bottom. A page is 24
    // rows: from 70 it would reach 94 and stops at 76, from 30 it goes to 6, and from 6 it stops
    // at 0. An unknown key leaves the offset alone.
    const std::vector<Case> cases = {
        {"j", 0, 1},        {"down", 5, 6},  {"k", 5, 4},    {"up", 0, 0}, {"pgdown", 0, 24},
        {"pgdown", 70, 76}, {"pgup", 30, 6}, {"pgup", 6, 0}, {"G", 0, 76}, {"end", 3, 76},
        {"g", 50, 0},       {"home", 50, 0}, {"j", 76, 76},  {"x", 7, 7},
    };
    for (const auto& c : cases) {
        model m = withErrors(clock, 100);
        m.errorsScrollOffset = c.from;
        Update(m, KeyMsg{c.key});
        EXPECT_EQ(m.errorsScrollOffset, c.to) << c.key << " from " << c.from;
    }
    model m = withErrors(clock, 100);
    for (int i = 0; i < 3; ++i) Update(m, MouseMsg{MouseButton::WheelDown});
    EXPECT_EQ(m.errorsScrollOffset, 3);
    Update(m, MouseMsg{MouseButton::WheelUp});
    EXPECT_EQ(m.errorsScrollOffset, 2);
    Update(m, KeyMsg{"G"});
    // "G" must store the limited offset 76 rather than some larger number, or "k" would first have
    // to count down the surplus with nothing moving on screen.
    Update(m, KeyMsg{"k"});
    EXPECT_EQ(m.errorsScrollOffset, 75) << "up from the end moves at once, however far down was scrolled";
    // The title counts from one: offset 75 shows rows 76 to 75 + 24 = 99.
    EXPECT_THAT(plainLines(renderErrors(m)).front(), HasSubstr("76–99 of 100"));
}

TEST(ErrorsScrolling, OnlyOnTheErrorsTabAndNotUnderAnOverlay) {
    ManualClock clock;
    model m = withErrors(clock, 100);
    m.activeTab = tabLive;
    Update(m, KeyMsg{"j"});
    Update(m, MouseMsg{MouseButton::WheelDown});
    EXPECT_EQ(m.errorsScrollOffset, 0);
    m.activeTab = tabErrors;
    Update(m, KeyMsg{"?"});
    // "j" has no meaning in the help, yet it must not fall through to the list underneath.
    Update(m, KeyMsg{"j"});
    EXPECT_EQ(m.errorsScrollOffset, 0);
}

}  // namespace
}  // namespace emberwick::tui
