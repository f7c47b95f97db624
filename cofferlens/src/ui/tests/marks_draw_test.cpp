// Marked rows, the marks in the status row, and the confirmation of several items.
#include <gtest/gtest.h>

#include "cofferlens/src/app/keys.hpp"
#include "cofferlens/src/ui/tests/screen_fixture.hpp"
#include "tests/support/process.hpp"

namespace cofferlens::ui {
namespace {

using fixture::node;
using fixture::Screen;
using termkit::core::Color;

// Drives the app through key and mouse events, draws it into the fixture's screen buffer and
// compares the text and colours there. Input changes only the app state, so a test has to draw
// again before it reads cells. The first test marks files in the tree; the other two put a
// confirmation straight into app.restore and check how its items are listed and scrolled. These
// constants are palette indexes for the colour checks.
constexpr std::uint8_t yellow = 3, magenta = 5, grey = 7;

class MarksScreen : public Screen {
protected:
    void SetUp() override {
        // Only /etc/hosts is given, so the tree itself supplies the etc/ row above it.
        load_tree({node("/docs", true), node("/docs/a.txt", false, 1536), node("/docs/b.txt", false, 1024),
                   node("/etc/hosts", false, 100)});
        app.focus = app::Focus::Files;
    }
    void press(char32_t ch) { app::on_key(app, termkit::core::char_key(ch)); }
};

TEST_F(MarksScreen, MarkedRowsHaveTheMarkColumnAndTheStatusCountsThem) {
    draw_at(100, 24);
    EXPECT_EQ(cells(1, 31, 8), "▸ docs/ ") << "no mark column without marks";
    press(U'l');
    // With docs/ open the rows are docs/ 0, a.txt 1, b.txt 2, etc/ 3. Space marks b.txt and steps
    // to etc/, which the next l opens, putting hosts at 4.
    app.tree->tree.selected = 2;  // docs/b.txt
    press(U' ');                  // and on to etc/
    press(U'l');
    app.tree->tree.selected = 4;  // etc/hosts
    press(U' ');
    draw_now();
    EXPECT_EQ(cells(1, 31, 10), "  ▾ docs/ ");
    EXPECT_EQ(cells(2, 31, 11), "      a.txt");
    EXPECT_EQ(cells(3, 31, 11), "●     b.txt");
    EXPECT_EQ(fg_at(31, 3), Color::palette(magenta));
    EXPECT_EQ(cells(5, 31, 11), "●     hosts");
    // 1024 + 100 = 1124 bytes, which rounds to 1.1 KiB.
    EXPECT_EQ(row(22), "2 marked, 1.1 KiB · loaded 2 snapshot(s)");
    EXPECT_EQ(fg_of(22, "2 marked"), Color::palette(magenta));
    EXPECT_EQ(fg_of(22, "loaded"), Color::palette(grey));

    // A click on a directory's arrow finds it after the mark column.
    app.tree->tree.selected = 4;
    termkit::core::MouseEvent click;
    click.kind = termkit::core::MouseKind::Press;
    click.button = termkit::core::MouseButton::Left;
    // Marks take columns 31 and 32, so the arrow that stood at 31 is now at 33.
    click.x = 33;
    click.y = 1;
    app::on_mouse(app, click, std::chrono::steady_clock::now());
    draw_now();
    EXPECT_EQ(cells(1, 31, 10), "  ▸ docs/ ");

    app::on_key(app, termkit::core::key(termkit::core::KeyCode::Esc));
    draw_now();
    EXPECT_EQ(row(22), "Clear the 2 marks? [y/n]");
    EXPECT_EQ(fg_of(22, "Clear"), Color::palette(yellow));
}

TEST_F(MarksScreen, SeveralItemsAreListedWithAWarningUnderEachOneThatExists) {
    fixtures::TempDir target("confirm");
    std::filesystem::create_directories(target / "etc");
    // Only this item exists in the target, so a.txt must be listed without a warning.
    fixtures::write_file(target / "etc/hosts", "old\n");
    app.restore = app::confirmation_for(target.path(), "c", {"/docs/a.txt", "/etc/hosts"});
    draw_at(100, 24);
    const std::string t = target.path();
    const std::string expected[] = {
        "Snapshot: c",
        "Target:   " + t,
        "Restores 2 marked items in one run:",
        "  " + t + "/docs/a.txt",
        "  " + t + "/etc/hosts",
        "    exists: existing files will be overwritten",
        "",
        "[y] restore   [n]/Esc cancel",
    };
    const int top = 7;
    for (int i = 0; i < 8; ++i) {
        // size() counts bytes, which equals screen cells only while the text is ASCII.
        EXPECT_EQ(cells(top + i, 16, static_cast<int>(expected[i].size())), expected[i]) << row(top + i);
    }
    EXPECT_EQ(fg_of(top + 5, "exists"), Color::palette(yellow));
    EXPECT_EQ(screen().find("Path:"), std::string::npos);
}

TEST_F(MarksScreen, ALongListScrollsAndTheButtonsStayInView) {
    std::vector<std::string> includes;
    for (int i = 0; i < 40; ++i) includes.push_back("/docs/f" + std::to_string(i));
    // Nothing may exist under this target: each existing item would add a warning line and shift
    // the rows checked below.
    app.restore = app::confirmation_for("/tmp/cofferlens-none", "c", includes);
    draw_at(80, 24);
    EXPECT_EQ(column_of(0, "Confirm restore"), 6) << "as high as the screen";
    EXPECT_NE(row(22).find("[y] restore   [n]/Esc cancel   ↑↓ 1–17 of 40"), std::string::npos) << screen();
    EXPECT_NE(row(4).find("/tmp/cofferlens-none/docs/f0 "), std::string::npos) << screen();
    // One row down, then to the end: the last item is the last row of the list.
    app::on_key(app, termkit::core::char_key(U'j'));
    draw_now();
    // The space after f1 keeps f10 to f19 from matching.
    EXPECT_NE(row(4).find("/docs/f1 "), std::string::npos) << screen();
    app::on_key(app, termkit::core::char_key(U'G'));
    draw_now();
    EXPECT_NE(row(20).find("/docs/f39"), std::string::npos) << screen();
    // The list has 17 rows, screen rows 4 to 20, so the last view starts at item 40 - 17 + 1 = 24.
    EXPECT_NE(row(22).find("↑↓ 24–40 of 40"), std::string::npos) << screen();
    EXPECT_TRUE(std::holds_alternative<app::RestoreConfirm>(app.restore)) << "scrolling is no answer";
}

}  // namespace
}  // namespace cofferlens::ui
