// The arithmetic of a restore's progress bar and the line that ends it.
#include <gtest/gtest.h>

#include "cofferlens/src/app/restore_progress.hpp"
#include "cofferlens/src/app/tests/app_fixture.hpp"
#include "cofferlens/src/tree/builder.hpp"

namespace cofferlens::app {
namespace {

using namespace std::chrono_literals;
using std::chrono::seconds;

// The percentage rounds down and the time left rounds up, so neither promises an end that has not
// come.
TEST(ProgressFigures, PercentClampsAndTimeLeftRoundsUp) {
    struct Case {
        const char* name;
        std::uint64_t done;
        std::optional<std::uint64_t> total;
        std::optional<double> rate;
        std::optional<int> percent;
        std::optional<seconds> left;
    };
    // 999 of 1000 is 99.9 and shows 99; 10 bytes at 3 a second take 3.33 s and show 4. Past the
    // total nothing is left, where an unsigned total - done would wrap. At the end the time is 0
    // even with a rate of 0, while a stalled rate before the end gives no time, as there is
    // nothing to divide by. A total of 0 gives no percentage for the same reason.
    const Case cases[] = {
        {"half way", 50, 100, 10.0, 50, seconds(5)},
        {"rounded down", 2, 3, std::nullopt, 66, std::nullopt},
        {"never 100 before the end", 999, 1000, 1.0, 99, seconds(1)},
        {"time left rounds up", 0, 10, 3.0, 0, seconds(4)},
        {"the end", 1000, 1000, 0.0, 100, seconds(0)},
        {"past the expected total", 1500, 1000, 5.0, 100, seconds(0)},
        {"no rate yet: no time left", 10, 100, std::nullopt, 10, std::nullopt},
        {"a stalled rate: no time left", 10, 100, 0.0, 10, std::nullopt},
        {"unknown total", 10, std::nullopt, 5.0, std::nullopt, std::nullopt},
        {"a total of 0 is unknown", 0, 0, 5.0, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto figures = progress_figures(c.done, c.total, c.rate);
        EXPECT_EQ(figures.percent, c.percent) << c.name;
        EXPECT_EQ(figures.left, c.left) << c.name;
        EXPECT_EQ(figures.done, c.done) << c.name;
    }
}

TEST(RateMeter, MeasuresOverTheLastWindow) {
    // The sample times are made up from one starting point, so the test never waits.
    const auto t0 = Clock::now();
    RateMeter meter(4s);
    meter.add(t0, 0);
    meter.add(t0 + 400ms, 400);
    EXPECT_FALSE(meter.bytes_per_second()) << "under half a second of samples";
    meter.add(t0 + 1s, 1000);
    EXPECT_DOUBLE_EQ(*meter.bytes_per_second(), 1000.0);
    // Fast at first, then slow: after the window only the slow part counts.
    meter.add(t0 + 2s, 11000);
    // From 2 s to 10 s the count grows by 800 bytes in 8 s, 100 a second between any two of these
    // samples. Had the first samples still counted, 11800 bytes in 10 s would give 1180.
    meter.add(t0 + 8s, 11600);
    meter.add(t0 + 10s, 11800);
    EXPECT_DOUBLE_EQ(*meter.bytes_per_second(), 100.0);
    // The count falls from 11800 to 0, where an unsigned difference would wrap to a huge rate; the
    // answer is a known rate of 0, not a missing one.
    meter.add(t0 + 11s, 0);  // a measure that starts again is no progress
    EXPECT_DOUBLE_EQ(*meter.bytes_per_second(), 0.0);
}

// The parts after the first are padded to two digits: 3723 is 1 hour, 2 minutes and 3 seconds. A
// negative time counts as 0.
TEST(DurationText, SecondsMinutesHours) {
    EXPECT_EQ(duration_text(seconds(0)), "0 s");
    EXPECT_EQ(duration_text(seconds(59)), "59 s");
    EXPECT_EQ(duration_text(seconds(65)), "1:05");
    EXPECT_EQ(duration_text(seconds(3723)), "1:02:03");
    EXPECT_EQ(duration_text(seconds(-3)), "0 s");
}

// Each file of the fixture has 10 bytes, and directories are not counted as files. One path
// missing from the tree makes both figures unknown, since the 20 bytes found under /etc would pass
// for the whole.
TEST(ExpectedRestore, TheTreeSaysWhatARestoreWrites) {
    const tree::Tree tree = tree::build(fixture::lines_for({"/etc/", "/etc/hosts", "/etc/passwd", "/readme"}));
    struct Case {
        const char* name;
        std::vector<std::string> includes;
        std::optional<std::uint64_t> bytes, files;
    };
    const Case cases[] = {
        {"the whole snapshot", {}, 30, 3},
        {"a directory", {"/etc"}, 20, 2},
        {"a file and a directory", {"/readme", "/etc"}, 30, 3},
        {"a path not in the tree", {"/etc", "/gone"}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto expected = expected_restore(tree, c.includes);
        EXPECT_EQ(expected.bytes, c.bytes) << c.name;
        EXPECT_EQ(expected.files, c.files) << c.name;
    }
}

// The sources are tried in order: restic's JSON summary, its text summary, the tree's figures, and
// last the bytes seen during the run.
TEST(FinishedRestoreText, ResticsSummaryElseOurOwn) {
    struct Case {
        const char* name;
        std::string output;
        RestoreExpected expected;
        std::string text;
    };
    // restic's own 8 seconds win over the measured time; where it gives none, 3600 ms shows as 4
    // s. A text summary is passed on as it stands, without the lines before it.
    const Case cases[] = {
        {"restic 0.18's JSON summary",
         R"({"message_type":"summary","seconds_elapsed":8,"total_files":1,"files_restored":2,"total_bytes":6291456,"bytes_restored":6291456})",
         {6291456, 1},
         "Summary: Restored 2 files/dirs (6.0 MiB) in 8 s"},
        {"files left alone",
         "{\"message_type\":\"status\"}\n"
         R"({"message_type":"summary","total_files":3,"files_restored":1,"files_skipped":2,"bytes_restored":10})",
         {},
         "Summary: Restored 1 files/dirs (10 B), 2 left as they were in 4 s"},
        {"a text summary",
         "restoring <Snapshot abc>\nSummary: Restored 7 files/dirs (1.2 MiB) in 0:01",
         {},
         "Summary: Restored 7 files/dirs (1.2 MiB) in 0:01"},
        {"restic 0.14 says nothing: the tree's figures",
         "restoring <Snapshot abc> to /t",
         {2048, 3},
         "restore finished: 3 files, 2.0 KiB in 4 s into /t"},
        {"nothing known: the bytes seen", "", {}, "restore finished: 512 B in 4 s into /t"},
    };
    // The 512 bytes seen show only in the last case, where neither restic nor the tree gives a
    // figure.
    for (const auto& c : cases) {
        EXPECT_EQ(finished_restore_text(c.output, "/t", c.expected, 512, 3600ms), c.text) << c.name;
    }
}

using RestoreProgressApp = fixture::AppTest;

// The tracking lives as long as the restore: RestoreDone clears it, and a progress message that
// comes later must not bring it back.
TEST_F(RestoreProgressApp, ProgressMessagesMoveTheBarOnlyWhileTheRestoreRuns) {
    app.restore = RestoreRunning{"/tmp/t"};
    app.restore_tracking = RestoreTracking{{100, 1}};
    app.handle_msg(RestoreProgressed{{40, std::nullopt, true}});
    ASSERT_TRUE(app.restore_tracking);
    EXPECT_EQ(app.restore_tracking->figures().percent, 40);
    // The message's total of 1000 would make 60 bytes 6 percent; the tree's 100 gives 60.
    app.handle_msg(RestoreProgressed{{60, 1000, false}});
    EXPECT_EQ(app.restore_tracking->figures().percent, 60) << "the tree's total comes first";
    app.handle_msg(RestoreDone{std::string("done")});
    EXPECT_FALSE(app.restore_tracking);
    app.handle_msg(RestoreProgressed{{70, 100, false}});
    EXPECT_FALSE(app.restore_tracking);
}

}  // namespace
}  // namespace cofferlens::app
