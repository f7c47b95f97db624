// Pasted text in the prompts: inserted as text, never taken as keys.
#include <gtest/gtest.h>

#include "cofferlens/src/app/app.hpp"
#include "cofferlens/src/app/help.hpp"
#include "cofferlens/src/app/keys.hpp"
#include "cofferlens/src/app/paste.hpp"
#include "cofferlens/src/app/search.hpp"
#include "cofferlens/src/app/tests/app_fixture.hpp"

namespace cofferlens::app {
namespace {

using fixture::lines_for;

class Paste : public fixture::AppTest {
protected:
    void SetUp() override {
        load_snapshots({"c"});
        app.handle_msg(TreeLoaded{"c", app.tree_generation, lines_for({"/etc/", "/etc/hosts", "/readme"})});
        ASSERT_TRUE(app.tree);
    }
};

// A line break followed by `y` is what once started a restore from the clipboard.
TEST_F(Paste, LineBreaksAreDroppedAndNothingIsAnswered) {
    app.restore = RestorePrompt{"~/ab", "c", {}, 3};  // the cursor between a and b
    ASSERT_TRUE(takes_paste(app));
    on_paste(app, "/x\ny\n\nq");
    const auto* prompt = std::get_if<RestorePrompt>(&app.restore);
    ASSERT_NE(prompt, nullptr) << "the paste confirmed the target";
    EXPECT_EQ(prompt->input, "~/a/xyqb");
    EXPECT_EQ(prompt->cursor, 7u);
    EXPECT_FALSE(app.should_quit);

    // Multi-byte text keeps the cursor on a character boundary.
    on_paste(app, "日本\n");
    EXPECT_EQ(prompt->input, "~/a/xyq日本b");
    EXPECT_EQ(prompt->cursor, 13u);
}

TEST_F(Paste, GoesToTheOpenPromptOnly) {
    // The find pattern, at its cursor.
    app.find = FindPrompt{"ab", 1};
    on_paste(app, "X\nY");
    EXPECT_EQ(std::get<FindPrompt>(app.find).input, "aXYb");
    app.find = FindIdle{};

    // The search narrows as if typed.
    start_search(app);
    ASSERT_TRUE(takes_paste(app));
    on_paste(app, "ho\nsts");
    EXPECT_EQ(app.tree->search->query, "hosts");
    EXPECT_EQ(app.tree->search->matches.size(), 1u);
    on_key(app, termkit::core::key(termkit::core::KeyCode::Esc));

    // No prompt open, or an overlay over it: the paste is dropped, and paste mode is off.
    struct Case {
        const char* name;
        RestoreState restore;
        bool overlay;
    };
    const Case cases[] = {
        {"browsing", Idle{}, false},
        {"confirmation", RestoreConfirm{"/tmp/x", "c", {}}, false},
        {"running restore", RestoreRunning{"/tmp/x"}, false},
        {"help over the prompt", RestorePrompt{"t", "c", {}, 1}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.restore = c.restore;
        if (c.overlay) app.overlay = help_overlay();
        EXPECT_FALSE(takes_paste(app));
        on_paste(app, "y\nq\n");
        EXPECT_EQ(app.restore.index(), c.restore.index());
        if (const auto* prompt = std::get_if<RestorePrompt>(&app.restore)) {
            EXPECT_EQ(prompt->input, "t");
        }
        EXPECT_FALSE(app.should_quit);
        app.overlay.reset();
    }
}

}  // namespace
}  // namespace cofferlens::app
