// Applying job results to the browser state: generations, ids, the tree cache, refresh and
// the restore outcome. Messages are fed to handle_msg directly so their order is chosen here;
// the workers the App starts on its own run restic against a repository that does not exist.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "cofferlens/src/app/app.hpp"
#include "cofferlens/src/app/navigation.hpp"
#include "cofferlens/src/app/tests/app_fixture.hpp"
#include "tests/support/process.hpp"
#include "tests/support/scoped_env.hpp"

namespace cofferlens::app {
namespace {

using fixture::lines_for;
using fixture::snapshot;

// Each test gets a fresh App from the fixture, whose TearDown raises the cancel flags and stops
// the child processes of any workers the messages started.
class AppState : public fixture::AppTest {};

// The snapshots arrive as old, new, mid, so neither the given order nor its reverse would pass.
// Applying the list also selects row 0 and starts its load, which shows as the Loading state and
// the first generation number.
TEST_F(AppState, SnapshotListIsSortedNewestFirstAndTheNewestIsLoaded) {
    app.handle_msg(
        SnapshotsLoaded{std::vector{snapshot("old", "2024-01-01T10:00:00Z"), snapshot("new", "2024-03-01T10:00:00Z"),
                                    snapshot("mid", "2024-02-01T10:00:00Z")}});
    const auto* list = app.loaded_snapshots();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[0].short_id, "new");
    EXPECT_EQ((*list)[2].short_id, "old");
    EXPECT_EQ(app.snapshot_list.selected, 0u);
    EXPECT_EQ(app.status, "loaded 3 snapshot(s)");
    EXPECT_TRUE(std::holds_alternative<Loading>(app.files_state));
    EXPECT_EQ(app.tree_generation, 1u);
}

// Snapshots with the same time must stay in the order they arrived, so the sort has to be stable.
TEST_F(AppState, EqualTimesKeepTheirOrder) {
    app.handle_msg(SnapshotsLoaded{
        std::vector{snapshot("first", "2024-01-01T10:00:00Z"), snapshot("second", "2024-01-01T10:00:00Z")}});
    EXPECT_EQ(app.loaded_snapshots()->at(0).short_id, "first");
    EXPECT_EQ(app.loaded_snapshots()->at(1).short_id, "second");
}

TEST_F(AppState, EmptyListSelectsNothingAndStartsNoLoad) {
    // Set to a value other than 0 so that the reset below can be seen.
    app.snapshot_list.offset = 7;
    app.handle_msg(SnapshotsLoaded{std::vector<restic::Snapshot>{}});
    EXPECT_EQ(app.snapshot_list.selected, std::nullopt);
    EXPECT_EQ(app.snapshot_list.offset, 0u);
    EXPECT_EQ(app.status, "loaded 0 snapshot(s)");
    EXPECT_TRUE(std::holds_alternative<Idle>(app.files_state));
    EXPECT_FALSE(app.tree);
    EXPECT_EQ(app.tree_generation, 0u);
}

// A failure replaces the list with its error but leaves the selected row and the status alone.
// Only the next successful list moves the selection back to row 0.
TEST_F(AppState, ListFailureKeepsTheSelectionUntilTheNextList) {
    load_snapshots({"c", "b", "a"});
    app.snapshot_list.select(2);
    app.status = "kept";
    app.handle_msg(SnapshotsLoaded{std::unexpected(std::string("Fatal: wrong password"))});
    ASSERT_TRUE(std::holds_alternative<Failed>(app.snapshots));
    EXPECT_EQ(std::get<Failed>(app.snapshots).error, "Fatal: wrong password");
    EXPECT_EQ(app.snapshot_list.selected, 2u);
    EXPECT_EQ(app.status, "kept");
    load_snapshots({"c", "b", "a"});
    EXPECT_EQ(app.snapshot_list.selected, 0u);
}

// A listing is applied only when both its snapshot id and its generation match the current load;
// one matching value is not enough.
TEST_F(AppState, TreeResultsAreCheckedForGenerationAndSnapshot) {
    load_snapshots({"c", "b", "a"});  // selects c, generation 1
    struct Case {
        const char* name;
        std::string id;
        std::uint64_t generation;
        bool accepted;
    };
    // The accepted case has to be last: once a tree is set it stays, and a rejected case after it
    // would find has_value() true.
    const Case cases[] = {
        {"stale generation", "c", 0, false},
        {"future generation", "c", 2, false},
        {"other snapshot", "b", 1, false},
        {"current", "c", 1, true},
    };
    for (const auto& c : cases) {
        app.handle_msg(TreeLoaded{c.id, c.generation, lines_for({"/etc"})});
        EXPECT_EQ(app.tree.has_value(), c.accepted) << c.name;
        // A rejected result leaves the pane Loading, since the load it waits for is still
        // expected.
        EXPECT_EQ(std::holds_alternative<Idle>(app.files_state), c.accepted) << c.name;
        EXPECT_TRUE(app.tree_cache.empty()) << c.name;
    }
    EXPECT_EQ(app.tree->snapshot_id, "c");
    EXPECT_EQ(app.tree->tree.visible.size(), 1u);
}

// Applying a tree does not advance the generation, so the second message with generation 1 still
// counts as current. Its failure changes the pane's state and keeps the tree already there.
TEST_F(AppState, TreeFailureKeepsTheTree) {
    load_snapshots({"c"});
    app.handle_msg(TreeLoaded{"c", 1, lines_for({"/etc"})});
    app.handle_msg(TreeLoaded{"c", 1, std::unexpected(std::string("boom"))});
    ASSERT_TRUE(std::holds_alternative<Failed>(app.files_state));
    EXPECT_EQ(std::get<Failed>(app.files_state).error, "boom");
    EXPECT_TRUE(app.tree);
}

TEST_F(AppState, RevisitedSnapshotComesFromTheCacheWithItsExpansion) {
    load_snapshots({"b", "a"});
    // The trailing slash makes /etc a directory, so expanding it gives two rows, and row 1 can be
    // selected to check that the selection survives too.
    app.handle_msg(TreeLoaded{"b", 1, lines_for({"/etc/", "/etc/hosts"})});
    app.tree->tree.expand_selected();
    ASSERT_EQ(app.tree->tree.visible.size(), 2u);
    app.tree->tree.selected = 1;

    // Copied before the move, because the new load gets a flag of its own: the old one ends up
    // raised while the one in app.tree_cancel is clear.
    auto first_flag = app.tree_cancel;
    move_selection(app, +1);  // to a: a load starts and cancels nothing that still runs
    EXPECT_EQ(app.tree_generation, 2u);
    EXPECT_TRUE(first_flag->load());
    EXPECT_FALSE(app.tree_cancel->load());
    EXPECT_TRUE(std::holds_alternative<Loading>(app.files_state));
    EXPECT_FALSE(app.tree);
    EXPECT_TRUE(app.tree_cache.contains("b"));

    // The tree is moved out of the cache rather than loaded, so the generation stays at 2 and the
    // cache ends up empty. Snapshot a leaves nothing behind, as its listing had not arrived.
    move_selection(app, -1);  // back to b: no load
    EXPECT_EQ(app.tree_generation, 2u);
    EXPECT_TRUE(std::holds_alternative<Idle>(app.files_state));
    ASSERT_TRUE(app.tree);
    EXPECT_EQ(app.tree->snapshot_id, "b");
    EXPECT_EQ(app.tree->tree.visible.size(), 2u);
    EXPECT_EQ(app.tree->tree.selected, 1u);
    EXPECT_TRUE(app.tree_cache.empty());

    // a's listing arrives late for a snapshot that is no longer selected: dropped, not cached.
    app.handle_msg(TreeLoaded{"a", 2, lines_for({"/x"})});
    // Generation 2 is still the current one here, so it is the snapshot id alone that turns the
    // message away.
    EXPECT_EQ(app.tree->snapshot_id, "b");
    EXPECT_TRUE(app.tree_cache.empty());
}

// Sets up one tree in the cache, one load in flight and a restore under way, then checks that
// refresh drops the first two and leaves the restore and its last outcome untouched.
TEST_F(AppState, RefreshDropsTreesAndDiscardsLoadsInFlight) {
    load_snapshots({"b", "a"});
    app.handle_msg(TreeLoaded{"b", 1, lines_for({"/etc"})});
    move_selection(app, +1);  // b goes to the cache, a loads with generation 2
    const auto flag = app.tree_cancel;
    app.restore = RestoreRunning{};
    app.restore_outcome = RestoreOutcome{true, "done"};

    app.refresh();
    EXPECT_TRUE(flag->load());
    EXPECT_EQ(app.tree_cancel, flag);  // the same flag object stays
    // Raised from 2 without a new load starting, so that results numbered 2 no longer match.
    EXPECT_EQ(app.tree_generation, 3u);
    EXPECT_TRUE(app.tree_cache.empty());
    EXPECT_FALSE(app.tree);
    EXPECT_TRUE(std::holds_alternative<Idle>(app.files_state));
    EXPECT_TRUE(std::holds_alternative<Loading>(app.snapshots));
    // The row stays selected until the new list arrives, which then selects row 0.
    EXPECT_EQ(app.snapshot_list.selected, 1u);
    EXPECT_EQ(app.status, "refreshing…");
    EXPECT_TRUE(std::holds_alternative<RestoreRunning>(app.restore));
    EXPECT_EQ(app.restore_outcome->text, "done");

    // Carries the id of the row still selected but the generation from before the refresh, 2
    // against 3, so it is dropped.
    app.handle_msg(TreeLoaded{"a", 2, lines_for({"/x"})});
    EXPECT_FALSE(app.tree);
    load_snapshots({"b", "a"});
    EXPECT_EQ(app.snapshot_list.selected, 0u);
    EXPECT_EQ(app.tree_generation, 4u);  // b is listed again
}

// Every failure keeps restic's whole text for `e`, however long and however many lines.
TEST_F(AppState, FailuresKeepTheirWholeTextAsTheLatestError) {
    // Two thousand lines, each with a character of more than one byte, so a cut by length, by line
    // or inside a character would make the comparison fail.
    std::string long_text;
    for (int i = 0; i < 2000; ++i) long_text += "line " + std::to_string(i) + " é\n";
    struct Case {
        const char* name;
        BgMsg msg;
        std::string error;
    };
    // Selects c and starts its load, so the tree case below carries a current id and generation
    // and its failure is not dropped as stale.
    load_snapshots({"c"});
    // Messages are move-only (a comparison carries its tree).
    Case cases[] = {
        {"restore", RestoreDone{std::unexpected("Fatal: a\nb")}, "Fatal: a\nb"},
        {"long restore error", RestoreDone{std::unexpected(long_text)}, long_text},
        {"find", FindDone{"p", std::unexpected("find broke\nsecond line")}, "find broke\nsecond line"},
        {"tree", TreeLoaded{"c", app.tree_generation, std::unexpected("ls: one\ntwo")}, "ls: one\ntwo"},
        {"snapshots", SnapshotsLoaded{std::unexpected("Fatal: wrong password\n")}, "Fatal: wrong password\n"},
    };
    // Taken by non-const reference because each message is moved out of its case.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.restore = RestoreRunning{};
        app.find = FindRunning{"p"};
        // Cleared for each case, so the text of an earlier failure cannot stand in for one that
        // was not recorded.
        app.error.reset();
        app.handle_msg(std::move(c.msg));
        // An exact comparison: the line break at the end of the snapshots error has to survive as
        // well.
        EXPECT_EQ(app.error, c.error);
    }
    // The restore's outcome and the find's status hold the whole text too; drawing picks the
    // first line.
    app.restore = RestoreRunning{};
    app.handle_msg(RestoreDone{std::unexpected(long_text)});
    ASSERT_TRUE(app.restore_outcome);
    EXPECT_FALSE(app.restore_outcome->success);
    EXPECT_EQ(app.restore_outcome->text, long_text);
    app.find = FindRunning{"p"};
    app.handle_msg(FindDone{"p", std::unexpected("x\ny")});
    EXPECT_EQ(app.status, "x\ny");

    // Success leaves the latest error as it was.
    app.restore = RestoreRunning{};
    // The output is a single summary line, which becomes the outcome's text as it stands.
    app.handle_msg(RestoreDone{std::string("Summary: Restored 3 files")});
    EXPECT_TRUE(app.restore_outcome->success);
    EXPECT_EQ(app.restore_outcome->text, "Summary: Restored 3 files");
    EXPECT_EQ(app.error, "x\ny");
}

// A line counts as the summary only when it begins with "Summary:", and the first such line wins.
// A carriage return at its end is removed, and the bare word with its colon is enough. Two leading
// spaces or empty output lead to the text that names the target.
TEST(RestoreOutcomeText, TakesTheFirstSummaryLineOrNamesTheTarget) {
    const std::pair<std::string, std::string> cases[] = {
        {"restoring <Snapshot abc>\nSummary: Restored 4 files (12 B)\nSummary: second",
         "Summary: Restored 4 files (12 B)"},
        {"a\r\nSummary: with crlf\r\nb", "Summary: with crlf"},
        {"  Summary: indented is not a summary", "restore finished: /tmp/t"},
        {"", "restore finished: /tmp/t"},
        {"Summary:", "Summary:"},
    };
    for (const auto& [output, want] : cases) {
        EXPECT_EQ(restore_outcome_text(output, "/tmp/t"), want) << output;
    }
}

TEST_F(AppState, RefreshReadsTheEnvFileAgainOrKeepsWhatItHadAndSaysWhy) {
    fixtures::TempDir dir("reread");
    const std::string path = dir / ".test.env";
    fixtures::write_file(path,
                         "RESTIC_REPOSITORY=/nonexistent/fixed\nRESTIC_PASSWORD=right\nRESTIC_PASSWORD_FILE=~/pw\n");
    app.env_path = path;
    // Gives the tilde in the password file's path a known home to expand to, and has to be in
    // place before refresh reads the file.
    const fixtures::ScopedEnv home{{{"HOME", "/home/ann"}}};
    app.refresh();
    EXPECT_EQ(app.repository.location, "/nonexistent/fixed");
    EXPECT_EQ(app.env->at("RESTIC_PASSWORD_FILE"), "/home/ann/pw");  // as restic needs it
    EXPECT_EQ(app.env->at("RESTIC_PASSWORD"), "right");
    EXPECT_EQ(app.status, "refreshing…");

    // The file is removed first because mkfifo fails on a path that exists. Opening a FIFO for
    // reading normally waits for a writer, so a refresh that did so would hang this test.
    std::filesystem::remove(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);  // refused without blocking
    app.refresh();
    // The failed read leaves the earlier settings in force and the refresh goes on with them; the
    // status names the path and the reason.
    EXPECT_EQ(app.env->at("RESTIC_PASSWORD"), "right");
    EXPECT_EQ(app.status, "refreshing with the settings read before: " + path + ": a FIFO, not a regular file");
}

}  // namespace
}  // namespace cofferlens::app
