// Keys, the mouse wheel and the restore dialogue.
#include <gtest/gtest.h>

#include <thread>

#include "cofferlens/src/app/app.hpp"
#include "cofferlens/src/app/keys.hpp"
#include "cofferlens/src/app/tests/app_fixture.hpp"
#include "cofferlens/src/tree/builder.hpp"

namespace cofferlens::app {
namespace {

using fixture::lines_for;
using termkit::core::char_key;
using termkit::core::key;
using termkit::core::KeyCode;
using termkit::core::Mod;
using termkit::core::MouseEvent;
using termkit::core::MouseKind;

// Tests that need snapshots call load_browser first; the others start with an app that has no list
// and no tree, which is itself the case some of them check.
class Keys : public fixture::AppTest {
protected:
    // Snapshots c (newest), b, a; c's tree shown: etc/ (hosts inside), readme.
    void load_browser() {
        // The arriving list selects the newest snapshot and starts loading its tree, which raises
        // tree_generation from 0 to 1. TreeLoaded therefore carries the value read after
        // load_snapshots, to pass as the answer to that load.
        load_snapshots({"c", "b", "a"});
        app.handle_msg(TreeLoaded{"c", app.tree_generation, lines_for({"/etc/", "/etc/hosts", "/readme"})});
        ASSERT_TRUE(app.tree);
    }
    void press(char32_t ch, Mod mods = Mod::None) { on_key(app, char_key(ch, mods)); }
    void press(KeyCode code, Mod mods = Mod::None) { on_key(app, key(code, mods)); }
    // Throws std::bad_variant_access unless the prompt is open. The reference points into
    // app.restore, so it must not be held across a key that changes the state.
    const RestorePrompt& prompt() { return std::get<RestorePrompt>(app.restore); }
};

TEST_F(Keys, TabAndBackTabCycleTheFocus) {
    struct Case {
        const char* name;
        Focus from;
        KeyCode code;
        Focus to;
    };
    const Case cases[] = {
        {"Tab from snapshots", Focus::Snapshots, KeyCode::Tab, Focus::Files},
        {"Tab from files", Focus::Files, KeyCode::Tab, Focus::Details},
        {"Tab from details wraps", Focus::Details, KeyCode::Tab, Focus::Snapshots},
        {"Shift+Tab from snapshots wraps", Focus::Snapshots, KeyCode::BackTab, Focus::Details},
        {"Shift+Tab from files", Focus::Files, KeyCode::BackTab, Focus::Snapshots},
        {"Shift+Tab from details", Focus::Details, KeyCode::BackTab, Focus::Files},
    };
    for (const auto& c : cases) {
        app.focus = c.from;
        press(c.code);
        EXPECT_EQ(app.focus, c.to) << c.name;
    }
}

// tree_generation counts the loads started, so it shows whether a move asked for a tree or had
// nothing to do.
TEST_F(Keys, SnapshotMovesClampAndLoadOnlyOnChange) {
    load_browser();
    const auto generation = app.tree_generation;
    press(KeyCode::Up);  // already at the top
    EXPECT_EQ(app.snapshot_list.selected, 0u);
    EXPECT_EQ(app.tree_generation, generation);
    EXPECT_EQ(app.tree->snapshot_id, "c");

    press(U'j');
    EXPECT_EQ(app.snapshot_list.selected, 1u);
    EXPECT_EQ(app.tree_generation, generation + 1);
    // Down reaches a, the last row, and j stays there: two keys, one load, hence generation + 2 in
    // total.
    press(KeyCode::Down);
    press(U'j');  // past the end
    EXPECT_EQ(app.snapshot_list.selected, 2u);
    EXPECT_EQ(app.tree_generation, generation + 2);
    press(U'g');
    EXPECT_EQ(app.snapshot_list.selected, 0u);
    EXPECT_EQ(app.tree->snapshot_id, "c");  // from the cache
    EXPECT_EQ(app.tree_generation, generation + 2);
    press(U'G');
    EXPECT_EQ(app.snapshot_list.selected, 2u);
    press(U'k');
    EXPECT_EQ(app.snapshot_list.selected, 1u);
}

TEST_F(Keys, MovesOnAListThatIsNotLoadedDoNothing) {
    // Without a list there is no length to clamp to, so the index set here must stay 1 through all
    // four keys.
    app.snapshot_list.select(1);
    for (char32_t ch : {U'j', U'k', U'g', U'G'}) press(ch);
    EXPECT_EQ(app.snapshot_list.selected, 1u);
    EXPECT_EQ(app.tree_generation, 0u);
    load_snapshots({"only"});
    press(U'j');
    press(U'G');
    EXPECT_EQ(app.snapshot_list.selected, 0u);
    // The single load is the one the list's arrival started; j and G on a list of one row start no
    // further one.
    EXPECT_EQ(app.tree_generation, 1u);
}

TEST_F(Keys, FilePaneKeysActOnTheTree) {
    load_browser();
    press(KeyCode::Enter);  // on Snapshots: only the focus moves
    EXPECT_EQ(app.focus, Focus::Files);
    // Two rows, because the root is a node without a row and etc is still closed: this Enter did
    // not reach the tree.
    EXPECT_EQ(app.tree->tree.visible.size(), 2u);

    auto& t = app.tree->tree;
    press(KeyCode::Enter);  // toggle etc open
    EXPECT_EQ(t.visible.size(), 3u);
    press(U'j');
    EXPECT_EQ(t.selected, 1u);  // hosts
    // Going left from inside a directory takes two steps: the first moves from hosts up to etc,
    // the next closes etc and takes the rows from 3 to 2.
    press(U'h');                // a file: go to its parent row
    EXPECT_EQ(t.selected, 0u);
    press(KeyCode::Left);  // open dir: close it
    EXPECT_EQ(t.visible.size(), 2u);
    press(U'l');
    EXPECT_EQ(t.visible.size(), 3u);
    press(KeyCode::Right);  // already open: stays open
    EXPECT_EQ(t.visible.size(), 3u);
    press(U'G');
    EXPECT_EQ(t.selected, 2u);
    press(KeyCode::Down);
    EXPECT_EQ(t.selected, 2u);
    press(KeyCode::Enter);  // on a file: nothing
    EXPECT_EQ(t.visible.size(), 3u);
    press(U'g');
    EXPECT_EQ(t.selected, 0u);
    EXPECT_EQ(t.visible.size(), 3u);  // g collapses nothing
    EXPECT_EQ(app.snapshot_list.selected, 0u);
}

TEST_F(Keys, DetailsPaneIgnoresMovement) {
    load_browser();
    app.focus = Focus::Details;
    // l is the telling key here: the selected row is etc, which l would open in the file pane,
    // making three rows.
    for (char32_t ch : {U'j', U'k', U'g', U'G', U'l', U'h'}) press(ch);
    EXPECT_EQ(app.snapshot_list.selected, 0u);
    EXPECT_EQ(app.tree->tree.selected, 0u);
    EXPECT_EQ(app.tree->tree.visible.size(), 2u);
}

TEST_F(Keys, QuitKeysAndEsc) {
    press(U'q');
    EXPECT_TRUE(app.should_quit);
    app.should_quit = false;
    press(U'c');
    EXPECT_FALSE(app.should_quit);
    press(U'c', Mod::Ctrl);
    EXPECT_TRUE(app.should_quit);

    app.status = "s";
    app.restore_outcome = RestoreOutcome{false, "o"};
    press(KeyCode::Esc);
    EXPECT_FALSE(app.status);
    EXPECT_FALSE(app.restore_outcome);
}

TEST_F(Keys, PGoesBackToThePickerOnlyWithAnotherFileAndNoRestoreRunning) {
    struct Case {
        const char* name;
        bool can_pick;
        bool restoring;
        bool picks;
        std::optional<std::string> status;
    };
    // The last case has another file to go to, so the running restore alone is what refuses.
    const Case cases[] = {
        {"another file", true, false, true, std::nullopt},
        {"the only file", false, false, false, "no other env file to switch to"},
        {"a restore runs", true, true, false, "a restore is running: stop it (Esc) before switching the repository"},
    };
    for (const auto& c : cases) {
        app.can_pick = c.can_pick;
        app.pick_again = false;
        app.status.reset();
        app.restore = c.restoring ? RestoreState{RestoreRunning{"/tmp/x"}} : RestoreState{Idle{}};
        press(U'p');
        EXPECT_EQ(app.pick_again, c.picks) << c.name;
        EXPECT_EQ(app.status, c.status) << c.name;
        EXPECT_FALSE(app.should_quit) << c.name;
    }
    // The last case leaves a RestoreRunning that no job will ever end, so the state is put back
    // before the fixture is torn down.
    app.restore = Idle{};
}

TEST_F(Keys, EShowsTheLatestErrorInFullAndClosesAgain) {
    press(U'e');
    EXPECT_FALSE(app.overlay);
    EXPECT_EQ(app.status, "no error so far");

    app.error = "Fatal: unable to open repository\nsecond line\n\nfourth\n";
    press(U'e');
    ASSERT_TRUE(app.overlay);
    EXPECT_EQ(app.overlay->kind, OverlayKind::Error);
    ASSERT_EQ(app.overlay->lines.size(), 4u) << "a trailing line break adds no empty line";
    EXPECT_EQ(app.overlay->lines[0].spans.at(0).text, "Fatal: unable to open repository");
    EXPECT_EQ(app.overlay->lines[3].spans.at(0).text, "fourth");
    // While open it takes the keys: q does not quit, e closes it as Esc does.
    press(U'q');
    EXPECT_FALSE(app.should_quit);
    press(U'e');
    EXPECT_FALSE(app.overlay);
    press(U'e');
    press(KeyCode::Esc);
    EXPECT_FALSE(app.overlay);
    // The help overlay does not close with e.
    press(U'?');
    press(U'e');
    EXPECT_TRUE(app.overlay && app.overlay->kind == OverlayKind::Help);
}

TEST_F(Keys, RestoreRefusalsSayWhyAndChangeNothingElse) {
    struct Case {
        const char* name;
        std::function<void(App&)> setup;
        std::string status;
    };
    // Each setup breaks one condition, and the status tells which. The last two set the focus to
    // Files, where r depends on the tree and its selected row.
    const Case cases[] = {
        {"running", [](App& a) { a.restore = RestoreRunning{}; }, "a restore is already running"},
        {"no list", [](App&) {}, "no snapshot selected"},
        {"details", [](App& a) { a.focus = Focus::Details; }, "focus Snapshots or Files to restore"},
        {"files loading",
         [](App& a) {
             a.focus = Focus::Files;
             a.tree.reset();
         },
         "files not loaded yet"},
        {"empty tree",
         [](App& a) {
             a.focus = Focus::Files;
             a.tree->tree = tree::build(lines_for({}));
         },
         "no file selected"},
    };
    for (const auto& c : cases) {
        // A new App for each case, as a setup may leave behind a restore, a moved focus or no
        // tree.
        App fresh{fixture::missing_repository_env()};
        if (std::string(c.name) != "no list") {
            fresh.handle_msg(SnapshotsLoaded{std::vector{fixture::snapshot("c")}});
            fresh.handle_msg(TreeLoaded{"c", fresh.tree_generation, lines_for({"/etc"})});
        }
        c.setup(fresh);
        // Taken before the key, so that one check serves both kinds: a running restore must go on,
        // and no other case may start one.
        const bool running = std::holds_alternative<RestoreRunning>(fresh.restore);
        on_key(fresh, char_key(U'r'));
        EXPECT_EQ(fresh.status, c.status) << c.name;
        EXPECT_EQ(std::holds_alternative<RestoreRunning>(fresh.restore), running) << c.name;
        EXPECT_FALSE(std::holds_alternative<RestorePrompt>(fresh.restore)) << c.name;
        // fresh is not the fixture's app, so its own tree load has to be cancelled and its
        // children stopped here, before it goes out of scope.
        fresh.tree_cancel->store(true);
        fresh.jobs.stop_children(restic::stop_grace);
    }
}

TEST_F(Keys, RestorePromptOpensForTheSnapshotOrTheSelectedPath) {
    load_browser();
    press(U'r');
    EXPECT_EQ(prompt().input, "~/restic-restore-c");
    EXPECT_EQ(prompt().cursor, prompt().input.size());
    EXPECT_EQ(prompt().snapshot_id, "c");
    // No includes means the whole snapshot; from the file pane the prompt carries the selected
    // path instead.
    EXPECT_TRUE(prompt().includes.empty());

    press(KeyCode::Esc);
    EXPECT_TRUE(std::holds_alternative<Idle>(app.restore));
    app.focus = Focus::Files;
    press(U'r');
    EXPECT_EQ(prompt().includes, std::vector<std::string>{"/etc"});
}

TEST_F(Keys, PromptEditsBytesOnCharacterBoundaries) {
    load_browser();
    press(U'r');
    // The prompt opens with a suggested directory, so it is emptied to let the steps start from
    // nothing.
    press(U'u', Mod::Ctrl);
    EXPECT_EQ(prompt().input, "");
    EXPECT_EQ(prompt().cursor, 0u);

    struct Step {
        termkit::core::KeyEvent key;
        std::string input;
        std::size_t cursor;
    };
    // Each step goes on from the one before, and the cursor counts UTF-8 bytes: é takes 2, 日 3 and
    // 😀 4, so after a, é and 日 it stands at 6. Backspace at 3 removes the whole é and leaves the
    // cursor at 1; a cut inside a character would leave invalid text.
    const Step steps[] = {
        {char_key(U'a'), "a", 1},
        {char_key(U'é'), "aé", 3},
        {char_key(U'日', Mod::Alt), "aé日", 6},  // Alt and Shift do not matter
        {char_key(U'Z', Mod::Shift), "aé日Z", 7},
        {char_key(U'x', Mod::Ctrl), "aé日Z", 7},  // Control + another letter: nothing
        {key(KeyCode::Left), "aé日Z", 6},
        {key(KeyCode::Left), "aé日Z", 3},
        {key(KeyCode::Backspace), "a日Z", 1},
        {key(KeyCode::Delete), "aZ", 1},
        {key(KeyCode::Right), "aZ", 2},
        {key(KeyCode::Right), "aZ", 2},
        {key(KeyCode::Delete), "aZ", 2},
        {key(KeyCode::Home), "aZ", 0},
        {key(KeyCode::Backspace), "aZ", 0},
        {key(KeyCode::Left), "aZ", 0},
        {char_key(U'😀'), "😀aZ", 4},
        {key(KeyCode::End), "😀aZ", 6},
        {key(KeyCode::Tab), "😀aZ", 6},  // other keys: nothing
        {char_key(U'q'), "😀aZq", 7},    // q types, it does not quit
    };
    for (const auto& step : steps) {
        on_key(app, step.key);
        ASSERT_TRUE(std::holds_alternative<RestorePrompt>(app.restore));
        EXPECT_EQ(prompt().input, step.input);
        EXPECT_EQ(prompt().cursor, step.cursor) << prompt().input;
    }
    EXPECT_FALSE(app.should_quit);
    press(U'c', Mod::Ctrl);
    EXPECT_TRUE(app.should_quit);
}

TEST_F(Keys, BlankTargetIsRefusedAndTheConfirmationIgnoresOtherKeys) {
    load_browser();
    press(U'r');
    press(U'u', Mod::Ctrl);
    // U+3000 is the ideographic space. It counts as blank just as the ASCII space does, and the
    // refused input stays in the prompt as typed.
    for (char32_t ch : {U' ', U'\u3000', U' '}) press(ch);
    press(KeyCode::Enter);
    EXPECT_EQ(app.status, "target directory must not be empty");
    EXPECT_EQ(prompt().input, " \u3000 ");

    press(U'u', Mod::Ctrl);
    for (char32_t ch : U"  /tmp/x ") {
        // A range-for over a string literal also visits its terminating zero, which is no key.
        if (ch != 0) press(ch);
    }
    press(KeyCode::Enter);
    ASSERT_TRUE(std::holds_alternative<RestoreConfirm>(app.restore));
    const auto& confirm = std::get<RestoreConfirm>(app.restore);
    // The two blanks before the path and the one after it were cut off; otherwise they would
    // become part of the directory's name.
    EXPECT_EQ(confirm.target, "/tmp/x");
    EXPECT_EQ(confirm.snapshot_id, "c");
    // Enter is the key that opened the question, so it must not answer it too: a doubled press
    // would start the restore.
    for (auto k : {key(KeyCode::Enter), char_key(U'x'), char_key(U'q'), key(KeyCode::Tab)}) {
        on_key(app, k);
        EXPECT_TRUE(std::holds_alternative<RestoreConfirm>(app.restore));
    }
    EXPECT_FALSE(app.should_quit);
    for (auto k : {char_key(U'n'), char_key(U'N'), key(KeyCode::Esc)}) {
        app.restore = RestoreConfirm{"/tmp/x", "c", {}};
        on_key(app, k);
        EXPECT_TRUE(std::holds_alternative<Idle>(app.restore));
    }
}

TEST_F(Keys, StoppingOrQuittingARunningRestoreAsksFirst) {
    using Asking = RestoreRunning::Asking;
    struct Case {
        const char* name;
        termkit::core::KeyEvent ask;
        Asking asked;
        termkit::core::KeyEvent answer;
        bool stops, quits;
    };
    // Two keys per case: the first only sets asking, the second answers. y and Y both agree; a key
    // that is neither, such as j, counts as no.
    const Case cases[] = {
        {"q then n", char_key(U'q'), Asking::stop_and_quit, char_key(U'n'), false, false},
        {"q then Esc", char_key(U'q'), Asking::stop_and_quit, key(KeyCode::Esc), false, false},
        {"q then y", char_key(U'q'), Asking::stop_and_quit, char_key(U'y'), true, true},
        {"Ctrl+C then y", char_key(U'c', Mod::Ctrl), Asking::stop_and_quit, char_key(U'y'), true, true},
        {"Esc then y", key(KeyCode::Esc), Asking::stop, char_key(U'y'), true, false},
        {"c then Y", char_key(U'c'), Asking::stop, char_key(U'Y'), true, false},
        {"c then another key", char_key(U'c'), Asking::stop, char_key(U'j'), false, false},
    };
    for (const Case& c : cases) {
        // The cases share app, and one that stops the restore leaves the cancel flag set, and with
        // q also should_quit and stopped_restore.
        app.restore_cancel->store(false);
        app.should_quit = false;
        app.stopped_restore.reset();
        app.restore = RestoreRunning{"/tmp/x"};
        on_key(app, c.ask);
        EXPECT_EQ(std::get<RestoreRunning>(app.restore).asking, c.asked) << c.name;
        EXPECT_FALSE(app.should_quit) << c.name << ": never without an answer";
        on_key(app, c.answer);
        // Even after y the state is still RestoreRunning: the flag only asks for the stop, and
        // RestoreDone is what ends the state.
        EXPECT_EQ(std::get<RestoreRunning>(app.restore).asking, Asking::nothing) << c.name;
        EXPECT_EQ(app.restore_cancel->load(), c.stops) << c.name;
        EXPECT_EQ(app.should_quit, c.quits) << c.name;
        EXPECT_EQ(app.stopped_restore, c.quits ? std::optional<std::filesystem::path>("/tmp/x") : std::nullopt)
            << c.name;
    }
    // Once stopped, the outcome names what is left behind.
    app.restore = RestoreRunning{"/tmp/x"};
    app.restore_cancel->store(true);
    // The text "restore cancelled" does not reach the outcome. The directory comes from the
    // RestoreRunning state, so that must still be in place when the message arrives.
    app.handle_msg(RestoreDone{std::unexpected(std::string("restore cancelled"))});
    ASSERT_TRUE(app.restore_outcome);
    EXPECT_FALSE(app.restore_outcome->success);
    EXPECT_EQ(app.restore_outcome->text, "restore stopped: /tmp/x holds an incomplete restore");
}

TEST_F(Keys, ConfirmingStartsTheRestoreAndItsOutcomeArrives) {
    load_browser();
    // Stands for an earlier stop: if confirming did not clear the flag, the new restore would
    // start out cancelled. The old outcome has to go as well, or it would read as the new one's.
    app.restore_cancel->store(true);
    app.restore_outcome = RestoreOutcome{true, "old"};
    app.status = "kept";
    app.restore = RestoreConfirm{"/tmp/cofferlens-never", "c", {}};
    press(U'Y');
    EXPECT_TRUE(std::holds_alternative<RestoreRunning>(app.restore));
    EXPECT_FALSE(app.restore_cancel->load());
    EXPECT_FALSE(app.restore_outcome);

    press(U'r');
    EXPECT_EQ(app.status, "a restore is already running");

    // restic fails on the missing repository; its own text becomes the outcome.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The result waits as a message until drain_messages handles it, so the test plays the main
    // loop; the deadline keeps a missing answer from hanging it.
    while (std::holds_alternative<RestoreRunning>(app.restore) && std::chrono::steady_clock::now() < deadline) {
        app.drain_messages();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(std::holds_alternative<Idle>(app.restore));
    ASSERT_TRUE(app.restore_outcome);
    EXPECT_FALSE(app.restore_outcome->success);
    EXPECT_FALSE(app.restore_outcome->text.empty());
    // The refused r left this status, and the outcome's arrival does not touch it.
    EXPECT_EQ(app.status, "a restore is already running");
}

}  // namespace
}  // namespace cofferlens::app
