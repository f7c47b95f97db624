// Space marks: what is marked, what a restore of them includes, and the questions around them.
#include "cofferlens/src/app/marks.hpp"

#include <gtest/gtest.h>

#include "cofferlens/src/app/keys.hpp"
#include "cofferlens/src/app/tests/app_fixture.hpp"
#include "tests/support/process.hpp"

namespace cofferlens::app {
namespace {

using fixture::lines_for;
using termkit::core::char_key;
using termkit::core::key;
using termkit::core::KeyCode;

// Each mark holds a size and whether the path is a directory. The space sorts before the slash, so
// "/a b" stands between /a and /a/c: looking only at the neighbour before would miss that /a
// covers /a/c.
TEST(MarksToRestore, AMarkedDirectoryTakesInWhatIsMarkedBelowIt) {
    struct Case {
        const char* name;
        MarkSet marks;
        std::vector<std::string> restored;
        std::string summary;
    };
    // The count takes in each mark, the size only what is restored: 5000 + 10 bytes are 4.9 KiB,
    // while the 100 bytes of /a/deep/x already belong to /a and would make it 5.0 if added.
    const Case cases[] = {
        {"files in two directories",
         {{"/a/x", {100, false}}, {"/b/y", {2048, false}}},
         {"/a/x", "/b/y"},
         "2 marked, 2.1 KiB"},
        {"a file inside a marked directory",
         {{"/a", {5000, true}}, {"/a/deep/x", {100, false}}, {"/b", {10, false}}},
         {"/a", "/b"},
         "3 marked, 4.9 KiB"},
        // "/ab" and "/a b" sort around "/a/…" but are not inside "/a".
        {"neighbours that share a prefix",
         {{"/a", {1, true}}, {"/ab", {2, false}}, {"/a b", {4, false}}, {"/a/c", {8, false}}},
         {"/a", "/a b", "/ab"},
         "4 marked, 7 B"},
        {"a marked file is no directory", {{"/f", {3, false}}, {"/f/x", {5, false}}}, {"/f", "/f/x"}, "2 marked, 8 B"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(paths_to_restore(c.marks), c.restored) << c.name;
        EXPECT_EQ(marks_summary(c.marks), c.summary) << c.name;
    }
}

// Rows are chosen by path, not by number, because opening or closing a directory shifts the rows
// below it.
class Marks : public fixture::AppTest {
protected:
    // Snapshots c (newest) and b; c's tree shown with the file pane focused:
    // docs/ (a.txt, b.txt), etc/ (hosts), readme.
    void SetUp() override {
        load_snapshots({"c", "b"});
        app.handle_msg(
            TreeLoaded{"c", app.tree_generation,
                       lines_for({"/docs/", "/docs/a.txt", "/docs/b.txt", "/etc/", "/etc/hosts", "/readme"})});
        ASSERT_TRUE(app.tree);
        app.focus = Focus::Files;
    }
    void press(char32_t ch) { on_key(app, char_key(ch)); }
    void press(KeyCode code) { on_key(app, key(code)); }
    tree::Tree& tree() { return app.tree->tree; }
    // Selects the row that shows `path`.
    void select(std::string_view path) {
        // Only visible rows are found, so a test opens a directory before it selects something
        // inside. FAIL returns from this method alone: the test goes on with the old selection and
        // is reported as failed.
        for (std::size_t row = 0; row < tree().visible.size(); ++row) {
            if (tree().nodes[tree().visible[row].node].path == path) {
                tree().selected = row;
                return;
            }
        }
        FAIL() << path << " is not visible";
    }
    std::vector<std::string> marked() const {
        std::vector<std::string> paths;
        // shown_marks gives null when the shown snapshot has no marks, which becomes an empty list
        // here.
        if (const MarkSet* marks = shown_marks(app)) {
            for (const auto& [path, item] : *marks) paths.push_back(path);
        }
        return paths;
    }
};

TEST_F(Marks, SpaceMarksAcrossDirectoriesAndTheMarksOutliveCollapsesAndSnapshotChanges) {
    select("/docs");
    press(KeyCode::Enter);
    select("/docs/b.txt");
    press(U' ');
    EXPECT_EQ(tree().nodes[tree().visible[tree().selected].node].path, "/etc") << "Space goes on to the next row";
    press(KeyCode::Enter);
    select("/etc/hosts");
    press(U' ');
    select("/docs");
    // Marks belong to the path, not to the row, so /docs/b.txt stays marked while no row shows it.
    press(KeyCode::Enter);  // closed again: its mark stays
    EXPECT_EQ(marked(), (std::vector<std::string>{"/docs/b.txt", "/etc/hosts"}));

    // Space on a marked row takes the mark off; on the last row the selection stays.
    select("/etc/hosts");
    press(U' ');
    EXPECT_EQ(marked(), std::vector<std::string>{"/docs/b.txt"});
    select("/readme");
    press(U' ');
    EXPECT_EQ(tree().nodes[tree().visible[tree().selected].node].path, "/readme");

    // Another snapshot has marks of its own; coming back finds these.
    app.focus = Focus::Snapshots;
    press(U'j');
    app.handle_msg(TreeLoaded{"b", app.tree_generation, lines_for({"/readme"})});
    // b has no marks, which both functions report as null; those of c are only out of view, as
    // going back with k shows.
    EXPECT_EQ(shown_marks(app), nullptr);
    EXPECT_EQ(selected_marks(app), nullptr);
    // No TreeLoaded follows this key: c was loaded before, so its tree is there again at once and
    // its marks with it.
    press(U'k');
    EXPECT_EQ(marked(), (std::vector<std::string>{"/docs/b.txt", "/readme"}));
    // Space outside the file pane marks nothing.
    press(U' ');
    EXPECT_EQ(marked().size(), 2u);
}

TEST_F(Marks, RWithMarksRestoresThemAllFromEitherPane) {
    select("/docs");
    press(U' ');
    select("/readme");
    press(U' ');
    for (const Focus focus : {Focus::Files, Focus::Snapshots}) {
        // With marks set, neither the focus nor the selected row decides what is restored; without
        // them r in the snapshot pane would give no includes at all.
        app.focus = focus;
        press(U'r');
        ASSERT_TRUE(std::holds_alternative<RestorePrompt>(app.restore));
        EXPECT_EQ(std::get<RestorePrompt>(app.restore).includes, (std::vector<std::string>{"/docs", "/readme"}));
        press(KeyCode::Esc);
    }
    // Once cleared, r restores the selected row again.
    app.marks.clear();
    app.focus = Focus::Files;
    select("/etc");
    press(U'r');
    EXPECT_EQ(std::get<RestorePrompt>(app.restore).includes, std::vector<std::string>{"/etc"});
}

TEST_F(Marks, EscInTheFilePaneClearsTheMarksOnlyAfterYes) {
    press(KeyCode::Esc);
    EXPECT_FALSE(app.asking_clear_marks) << "nothing to clear, nothing asked";
    select("/readme");
    press(U' ');
    // y comes last because it alone clears the mark; the other three must leave it, or the next
    // round's Esc would have nothing to ask about. A second Esc counts as no and does not ask
    // again.
    for (const auto& [answer, cleared] : {std::pair{char_key(U'n'), false}, std::pair{key(KeyCode::Esc), false},
                                          std::pair{char_key(U'j'), false}, std::pair{char_key(U'y'), true}}) {
        press(KeyCode::Esc);
        EXPECT_TRUE(app.asking_clear_marks);
        const std::size_t selected = tree().selected;
        on_key(app, answer);
        EXPECT_FALSE(app.asking_clear_marks);
        EXPECT_EQ(tree().selected, selected) << "the answer is no movement";
        EXPECT_EQ(shown_marks(app) == nullptr, cleared);
    }
    // In the snapshot pane Esc keeps the marks without asking.
    select("/readme");
    // Marked again, since y has just cleared it.
    press(U' ');
    app.focus = Focus::Snapshots;
    press(KeyCode::Esc);
    EXPECT_FALSE(app.asking_clear_marks);
    EXPECT_NE(shown_marks(app), nullptr);
}

TEST_F(Marks, ConfirmationListsEveryItemAndWhichOfThemExist) {
    fixtures::TempDir target("marks");
    std::filesystem::create_directories(target / "etc");
    fixtures::write_file(target / "etc/hosts", "old\n");
    // The paths are joined below the target, so their leading slash has to go: in std::filesystem
    // an absolute right-hand path would replace the target. The items keep the order given, and
    // /etc/hosts stays listed next to /etc, so marks inside a marked directory are not folded
    // here.
    const RestoreConfirm confirm = confirmation_for(target.path(), "c", {"/docs/a.txt", "/etc/hosts", "/etc"});
    ASSERT_EQ(confirm.items.size(), 3u);
    EXPECT_EQ(confirm.items[0].destination, target / "docs/a.txt");
    EXPECT_FALSE(confirm.items[0].exists);
    EXPECT_EQ(confirm.items[1].destination, target / "etc/hosts");
    EXPECT_TRUE(confirm.items[1].exists);
    // A directory that is already there counts as existing, just as a file does.
    EXPECT_TRUE(confirm.items[2].exists);
}

}  // namespace
}  // namespace cofferlens::app
