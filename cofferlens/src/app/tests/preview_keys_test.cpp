// Key v and Esc around a preview, with the job's answer delivered by hand.
#include <gtest/gtest.h>

#include "cofferlens/src/app/app.hpp"
#include "cofferlens/src/app/keys.hpp"
#include "cofferlens/src/app/tests/app_fixture.hpp"

namespace cofferlens::app {
namespace {

using fixture::lines_for;
using termkit::core::char_key;
using termkit::core::key;
using termkit::core::KeyCode;

class PreviewKeys : public fixture::AppTest {
protected:
    // Snapshot c's tree shown with the focus on it: etc/ (hosts inside), readme.
    void SetUp() override {
        // The snapshots come first: the listing below is answered with the generation the app
        // holds by then.
        load_snapshots({"c"});
        app.handle_msg(TreeLoaded{"c", app.tree_generation, lines_for({"/etc/", "/etc/hosts", "/readme"})});
        ASSERT_TRUE(app.tree);
        app.focus = Focus::Files;
    }
    // A test may end with a preview still being read, so the flag is raised before the base
    // fixture takes the rest down. preview_cancel therefore has to be set even in a test that
    // starts no preview.
    void TearDown() override {
        app.preview_cancel->store(true);
        fixture::AppTest::TearDown();
    }
    void press(char32_t ch) { on_key(app, char_key(ch)); }
    void select_readme() { app.tree->tree.selected = 1; }  // etc/ is closed: etc, readme
};

// Row 0, the closed etc/, is selected at first, so the first v meets a directory and only sets the
// status.
TEST_F(PreviewKeys, VStartsOnlyOnAFileOfTheFilesPane) {
    press(U'v');
    EXPECT_FALSE(app.preview) << "a directory";
    EXPECT_EQ(app.status, "v previews files; Enter opens a directory");
    select_readme();
    app.focus = Focus::Snapshots;
    press(U'v');
    EXPECT_FALSE(app.preview) << "the snapshot list has the focus";
    app.focus = Focus::Files;
    press(U'v');
    ASSERT_TRUE(app.preview);
    EXPECT_EQ(app.preview->path, "/readme");
    EXPECT_EQ(app.preview->size, 10u);
    // A second v while one is being read starts nothing; it only says how to stop the first.
    press(U'v');
    EXPECT_EQ(app.status, "a preview is being read (Esc stops it)");
}

TEST_F(PreviewKeys, EscStopsThePreviewAndItsLateAnswerIsDropped) {
    select_readme();
    press(U'v');
    // The flag is held from before Esc, so the check below looks at the one this preview was
    // given, whatever the app holds afterwards.
    const auto cancel = app.preview_cancel;
    on_key(app, key(KeyCode::Esc));
    EXPECT_FALSE(app.preview);
    EXPECT_TRUE(cancel->load()) << "restic is told to stop";
    // Snapshot and path both match the stopped preview; the answer is dropped all the same,
    // because no preview is awaited any more.
    app.handle_msg(PreviewDone{"c", "/readme", restic::DumpedStart{"late", false}});
    EXPECT_FALSE(app.overlay);
}

// One Esc does one thing: the first ends the preview and leaves the restore's question unasked,
// the second raises it.
TEST_F(PreviewKeys, EscStopsAPreviewBeforeItAsksAboutARunningRestore) {
    select_readme();
    app.restore = RestoreRunning{"/tmp/target"};
    press(U'v');
    on_key(app, key(KeyCode::Esc));
    EXPECT_FALSE(app.preview);
    EXPECT_EQ(std::get<RestoreRunning>(app.restore).asking, RestoreRunning::Asking::nothing);
    on_key(app, key(KeyCode::Esc));
    EXPECT_EQ(std::get<RestoreRunning>(app.restore).asking, RestoreRunning::Asking::stop);
}

TEST_F(PreviewKeys, TheAnswerOpensTheOverlayOrShowsTheErrorInFull) {
    select_readme();
    press(U'v');
    app.handle_msg(PreviewDone{"c", "/readme", restic::DumpedStart{"hello\n", false}});
    EXPECT_FALSE(app.preview);
    ASSERT_TRUE(app.overlay);
    EXPECT_EQ(app.overlay->title, "readme · 10 B");
    // Cleared so that the overlay checked next can only come from the failed answer.
    app.overlay.reset();
    press(U'v');
    app.handle_msg(PreviewDone{"c", "/readme", std::unexpected("Fatal: wrong password\nsecond line")});
    ASSERT_TRUE(app.overlay);
    EXPECT_EQ(app.overlay->title, "Preview of readme failed");
    // The message is split at its line feed and takes the last two of the four lines; the size is
    // asserted first because the lines are then indexed.
    ASSERT_EQ(app.overlay->lines.size(), 4u);
    EXPECT_EQ(app.overlay->lines[2].spans.at(0).text, "Fatal: wrong password");
    EXPECT_EQ(app.overlay->lines[3].spans.at(0).text, "second line");
}

}  // namespace
}  // namespace cofferlens::app
