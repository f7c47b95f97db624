// Key d and its companions m and C, and the comparison job with a restic that has no JSON diff.
#include "cofferlens/src/app/compare.hpp"

#include <gtest/gtest.h>

#include "cofferlens/src/app/keys.hpp"
#include "cofferlens/src/app/marks.hpp"
#include "cofferlens/src/app/tests/app_fixture.hpp"
#include "cofferlens/src/restic/tests/path_override.hpp"

namespace cofferlens::app {
namespace {

using fixture::lines_for;
using termkit::core::char_key;
using termkit::core::key;
using termkit::core::KeyCode;

TEST(PreviousSnapshot, IsTheNextOlderOneOfTheSameHostAndPaths) {
    const auto snapshot = [](std::string id, std::string host, std::vector<std::string> paths) {
        restic::Snapshot s = fixture::snapshot(std::move(id));
        s.hostname = std::move(host);
        s.paths = std::move(paths);
        return s;
    };
    // Newest first, as the list is shown.
    const std::vector<restic::Snapshot> list = {
        snapshot("e", "web", {"/home", "/etc"}), snapshot("d", "db", {"/home", "/etc"}),
        snapshot("c", "web", {"/home"}),         snapshot("b", "web", {"/etc", "/home"}),
        snapshot("a", "web", {"/etc", "/home"}),
    };
    struct Case {
        std::size_t from;
        std::optional<std::size_t> previous;
    };
    for (const Case& c :
         {Case{0, 3}, Case{3, 4}, Case{1, std::nullopt}, Case{2, std::nullopt}, Case{4, std::nullopt}}) {
        EXPECT_EQ(previous_snapshot(list, c.from), c.previous) << list[c.from].short_id;
    }
}

class Comparing : public fixture::AppTest {
protected:
    // Snapshots c (newest), b, a of one host and path; c's tree shown, the file pane focused.
    void SetUp() override {
        load_snapshots({"c", "b", "a"});
        app.handle_msg(TreeLoaded{"c", app.tree_generation, lines_for({"/docs/", "/docs/a", "/new"})});
        ASSERT_TRUE(app.tree);
        app.focus = Focus::Files;
    }
    void TearDown() override {
        app.compare_cancel->store(true);
        AppTest::TearDown();
    }
    void press(char32_t ch) { on_key(app, char_key(ch)); }
    // The job's answer for the comparison that runs: /new added, /docs/old removed, /docs/a changed.
    void finish_comparison() {
        ASSERT_TRUE(app.comparing);
        const std::vector<restic::DiffChange> diff = {
            {"/docs/a", false, "M"}, {"/docs/old", false, "-"}, {"/new", false, "+"}};
        Comparison result{tree::compare_by_diff(lines_for({"/docs/", "/docs/a", "/new"}), diff), false};
        app.handle_msg(
            CompareDone{app.comparing->base_id, app.comparing->target_id, app.compare_generation, std::move(result)});
    }
    std::string selected_path() const {
        const tree::Tree& tree = app.tree->tree;
        return std::string(tree.nodes[tree.visible.at(tree.selected).node].path);
    }
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        const tree::Tree& tree = app.tree->tree;
        for (const auto& row : tree.visible) out.emplace_back(tree.nodes[row.node].path);
        return out;
    }
};

TEST_F(Comparing, DComparesWithThePreviousSnapshotAndEndsTheComparisonAgain) {
    press(U'l');  // docs/ open, docs/a selected: the comparison opens at the same place
    press(U'j');
    press(U'd');
    ASSERT_TRUE(app.comparing);
    EXPECT_EQ(app.comparing->base_id, "b");
    EXPECT_EQ(app.comparing->target_id, "c");
    finish_comparison();
    EXPECT_FALSE(app.comparing);
    ASSERT_TRUE(app.tree->comparison);
    EXPECT_EQ(app.tree->comparison->base_id, "b");
    EXPECT_EQ(app.tree->comparison->changes.counts, (tree::ChangeCounts{1, 1, 1}));
    EXPECT_EQ(selected_path(), "/docs/a");

    // C: only the changes, with their parents opened; again: everything.
    press(U'C');
    EXPECT_EQ(rows(), (std::vector<std::string>{"/docs", "/docs/a", "/docs/old", "/new"}));
    // The removed entry can be neither marked nor restored from this snapshot.
    app.tree->tree.selected = 2;
    press(U' ');
    EXPECT_EQ(shown_marks(app), nullptr);
    press(U'r');
    EXPECT_TRUE(std::holds_alternative<Idle>(app.restore));
    EXPECT_EQ(app.status, "a removed entry is not in this snapshot: restore it from the older one");
    // v reads a removed file from the older snapshot, which holds it, and the others from this one.
    for (const auto& [row, snapshot] : {std::pair{std::size_t{2}, "b"}, std::pair{std::size_t{1}, "c"}}) {
        app.tree->tree.selected = row;
        press(U'v');
        ASSERT_TRUE(app.preview);
        EXPECT_EQ(app.preview->snapshot_id, snapshot) << rows()[row];
        on_key(app, key(KeyCode::Esc));
        app.preview_cancel->store(true);
        app.preview.reset();
    }
    app.tree->tree.selected = 2;
    press(U'C');
    EXPECT_FALSE(app.tree->comparison->changed_only);

    press(U'd');  // on the removed docs/old, which the snapshot's own tree does not hold
    EXPECT_FALSE(app.tree->comparison);
    EXPECT_EQ(selected_path(), "/docs/a") << "where it was before the comparison";
    app.tree->tree.nodes[1].expanded = true;
    app.tree->tree.rebuild_visible();
    EXPECT_EQ(rows(), (std::vector<std::string>{"/docs", "/docs/a", "/new"})) << "the snapshot's own tree";
}

TEST_F(Comparing, MPicksTheSnapshotToCompareWith) {
    app.focus = Focus::Snapshots;
    press(U'G');
    press(U'm');
    EXPECT_EQ(app.compare_base, "a");
    press(U'g');
    press(U'd');
    ASSERT_TRUE(app.comparing);
    EXPECT_EQ(app.comparing->base_id, "a");
    // Esc stops it; a late answer is dropped.
    on_key(app, key(KeyCode::Esc));
    EXPECT_FALSE(app.comparing);
    EXPECT_TRUE(app.compare_cancel->load());

    // The marked snapshot itself compares with its own previous one; none is there for a.
    press(U'G');
    app.handle_msg(TreeLoaded{"a", app.tree_generation, lines_for({"/new"})});
    press(U'd');
    EXPECT_FALSE(app.comparing);
    EXPECT_EQ(app.status,
              "no earlier snapshot of host with the same paths: mark one to compare with by m in the snapshot list");
    press(U'm');
    EXPECT_EQ(app.compare_base, std::nullopt) << "m again takes the mark off";
}

TEST_F(Comparing, ChoosingAnotherSnapshotEndsTheComparisonAndCachesTheOwnTree) {
    press(U'd');
    finish_comparison();
    ASSERT_TRUE(app.tree->comparison);
    app.focus = Focus::Snapshots;
    press(U'j');
    press(U'k');
    ASSERT_TRUE(app.tree);
    EXPECT_EQ(app.tree->snapshot_id, "c");
    EXPECT_FALSE(app.tree->comparison);
    EXPECT_EQ(app.tree->tree.nodes.size(), 4u) << "root, docs, docs/a, new: no removed entry";
    // An answer for a snapshot that is no longer shown changes nothing.
    press(U'j');
    app.handle_msg(TreeLoaded{"b", app.tree_generation, lines_for({"/x"})});
    app.focus = Focus::Files;
    press(U'd');  // b with a
    ASSERT_TRUE(app.comparing);
    app.focus = Focus::Snapshots;
    press(U'k');
    const std::uint64_t generation = app.compare_generation;
    app.handle_msg(CompareDone{"a", "b", generation, Comparison{tree::compare_by_diff(lines_for({"/x"}), {}), false}});
    EXPECT_FALSE(app.tree->comparison);
}

TEST_F(Comparing, AFailedComparisonIsTheLatestErrorAndTheTreeStaysAsItWas) {
    press(U'd');
    ASSERT_TRUE(app.comparing);
    app.handle_msg(
        CompareDone{"b", "c", app.compare_generation, std::unexpected("Fatal: repository is locked\nby 12")});
    EXPECT_FALSE(app.comparing);
    EXPECT_FALSE(app.tree->comparison);
    EXPECT_EQ(app.error, "comparison failed: Fatal: repository is locked\nby 12");
}

TEST(CompareJob, AResticWithoutJsonDiffIsComparedByItsListings) {
    // The old snapshot has /f (3 bytes) and /gone; the new one /f (4 bytes) and /new.
    const std::string node = R"({"struct_type":"node","type":"file","mtime":"2024-01-01T00:00:00Z",)";
    restic::testing_support::FakeRestic fake(
        "case \"$1 $4\" in\n"
        "'diff '*) echo 'comparing snapshot old to new:'; echo; echo 'M    /f' ;;\n"
        "'ls old') echo '" +
        node + R"("path":"/f","size":3}'; echo ')" + node + R"("path":"/gone","size":1}' ;;)" + "\n'ls new') echo '" +
        node + R"("path":"/f","size":4}'; echo ')" + node + R"("path":"/new","size":2}' ;;)" + "\nesac");
    const restic::ChildSet children;
    const auto result = compare_snapshots(children, {}, "old", "new", std::make_shared<std::atomic<bool>>(false));
    ASSERT_TRUE(result.has_value()) << result.error().one_line();
    EXPECT_TRUE(result->from_listings);
    EXPECT_EQ(result->compared.changes.counts, (tree::ChangeCounts{1, 1, 1}));
}

}  // namespace
}  // namespace cofferlens::app
