// Page keys, scroll offsets, the wheel and clicks, on the drawn browser.
#include <gtest/gtest.h>

#include <chrono>

#include "cofferlens/src/app/keys.hpp"
#include "cofferlens/src/ui/tests/screen_fixture.hpp"

namespace cofferlens::ui {
namespace {

using fixture::node;
using termkit::core::KeyCode;
using termkit::core::MouseButton;
using termkit::core::MouseEvent;
using termkit::core::MouseKind;
using namespace std::chrono_literals;

class Navigation : public fixture::Screen {
protected:
    std::chrono::steady_clock::time_point now{};

    // 50 files f100..f149 in snapshot c; 80×24 leaves 20 tree rows (screen rows 1-20).
    void load_fifty_files() {
        std::vector<restic::LsLine> lines;
        for (int i = 0; i < 50; ++i) lines.push_back(node("/f" + std::to_string(100 + i), false));
        load_tree(std::move(lines));
        app.focus = app::Focus::Files;
        draw_now();
    }
    void press(KeyCode code) {
        app::on_key(app, termkit::core::key(code));
        draw_now();
    }
    void press(char32_t ch) {
        app::on_key(app, termkit::core::char_key(ch));
        draw_now();
    }
    void mouse(MouseKind kind, int x, int y, MouseButton button = MouseButton::None) {
        app::on_mouse(app, MouseEvent{kind, button, x, y}, now);
        draw_now();
    }
    void click(int x, int y) { mouse(MouseKind::Press, x, y, MouseButton::Left); }
    const tree::Tree& tree() const { return app.tree->tree; }
    // The name on the first tree row shown.
    std::string top_row() const { return cells(1, 31, 4); }
};

TEST_F(Navigation, TheHighlightMovesWithinTheViewAndTheViewScrollsOnlyAtItsEdges) {
    load_fifty_files();
    struct Step {
        const char* name;
        std::function<void()> act;
        std::size_t selected;
        std::string top;
    };
    const Step steps[] = {
        {"PgDn moves a page", [&] { press(KeyCode::PageDown); }, 20, "f101"},
        {"up inside the view keeps it", [&] { press(KeyCode::Up); }, 19, "f101"},
        {"k up to the top row keeps it",
         [&] {
             for (int i = 0; i < 18; ++i) press(U'k');
         },
         1, "f101"},
        {"one more scrolls by one", [&] { press(U'k'); }, 0, "f100"},
        {"End", [&] { press(KeyCode::End); }, 49, "f130"},
        {"PgUp from the end", [&] { press(KeyCode::PageUp); }, 29, "f129"},
        {"Home", [&] { press(KeyCode::Home); }, 0, "f100"},
        {"G", [&] { press(U'G'); }, 49, "f130"},
        {"g", [&] { press(U'g'); }, 0, "f100"},
    };
    for (const auto& step : steps) {
        step.act();
        EXPECT_EQ(tree().selected, step.selected) << step.name;
        EXPECT_EQ(top_row(), step.top) << step.name;
        // The highlighted screen row is the selected one.
        const int y = 1 + static_cast<int>(tree().selected - tree().offset);
        EXPECT_EQ(buffer.cell(30, y).pen.bg, termkit::core::Color::palette(8)) << step.name;
    }
}

TEST_F(Navigation, PageKeysMoveTheSnapshotListByItsHeight) {
    std::vector<std::string> ids;
    for (int i = 0; i < 18; ++i) ids.push_back("s" + std::to_string(10 + i));
    load_snapshots(ids);
    draw_at(80, 12);  // 8 snapshot rows
    press(KeyCode::PageDown);
    EXPECT_EQ(app.snapshot_list.selected, 8u);
    EXPECT_EQ(cells(8, 1, 3), "s18");
    press(KeyCode::End);
    EXPECT_EQ(app.snapshot_list.selected, 17u);
    EXPECT_EQ(cells(1, 1, 3), "s20");
    press(KeyCode::PageUp);
    EXPECT_EQ(app.snapshot_list.selected, 9u);
    EXPECT_EQ(cells(1, 1, 3), "s19") << "the view scrolls only as far as the selection";
}

TEST_F(Navigation, TheWheelScrollsThePaneUnderThePointer) {
    load_fifty_files();
    mouse(MouseKind::WheelDown, 5, 3);  // over Snapshots while Files has the focus
    EXPECT_EQ(app.snapshot_list.selected, 1u);
    EXPECT_EQ(app.focus, app::Focus::Files) << "the wheel does not move the focus";
    mouse(MouseKind::WheelUp, 5, 0);  // on the border
    EXPECT_EQ(app.snapshot_list.selected, 0u);
    mouse(MouseKind::WheelDown, 30, 10);
    EXPECT_EQ(tree().selected, 1u);
    mouse(MouseKind::WheelDown, 60, 10);  // the details pane has no list
    mouse(MouseKind::WheelDown, 30, 23);  // the footer is no pane
    EXPECT_EQ(tree().selected, 1u);
    EXPECT_EQ(app.snapshot_list.selected, 0u);
}

TEST_F(Navigation, AClickFocusesThePaneAndSelectsTheRowUnderIt) {
    load_fifty_files();
    press(KeyCode::End);  // the view shows f130..f149
    click(40, 5);
    EXPECT_EQ(tree().selected, 34u);
    click(5, 2);
    EXPECT_EQ(app.focus, app::Focus::Snapshots);
    EXPECT_EQ(app.snapshot_list.selected, 1u);
    EXPECT_EQ(app.selected_snapshot()->short_id, "b");
    click(5, 10);  // below the last snapshot: focus only
    EXPECT_EQ(app.snapshot_list.selected, 1u);
    click(60, 10);
    EXPECT_EQ(app.focus, app::Focus::Details);
}

TEST_F(Navigation, ArrowClicksAndDoubleClicksOpenAndCloseDirectories) {
    load_tree({node("/docs", true), node("/docs/a", false, 1), node("/docs/sub", true), node("/docs/sub/b", false, 1),
               node("/zz", false, 1)});
    draw_now();
    // Rows: docs/ (arrow at x 29), zz.
    click(29, 1);
    EXPECT_EQ(app.focus, app::Focus::Files);
    EXPECT_EQ(tree().visible.size(), 4u) << "docs/ opened: sub/, a, zz";
    now += 1s;
    click(31, 2);  // sub/'s arrow is at x 31; x 33 starts its name
    EXPECT_EQ(tree().visible.size(), 5u);
    now += 1s;
    click(34, 2);  // one click on the name selects only
    EXPECT_EQ(tree().visible.size(), 5u);
    now += 200ms;
    click(34, 2);  // the second within the double-click time closes it
    EXPECT_EQ(tree().visible.size(), 4u);
    now += 200ms;
    click(34, 2);  // a third click starts a new pair
    EXPECT_EQ(tree().visible.size(), 4u);
    now += 1s;
    click(34, 2);  // too late for a double click
    EXPECT_EQ(tree().visible.size(), 4u);
    click(29, 4);  // the arrow column of a file does nothing
    EXPECT_EQ(tree().selected, 3u);
    EXPECT_EQ(tree().visible.size(), 4u);
}

TEST_F(Navigation, TheMouseLeavesThePanesAloneUnderTheRestorePrompt) {
    load_fifty_files();
    app::on_key(app, termkit::core::char_key(U'r'));
    mouse(MouseKind::WheelDown, 30, 10);
    click(5, 2);
    EXPECT_EQ(tree().selected, 0u);
    EXPECT_EQ(app.snapshot_list.selected, 0u);
    EXPECT_EQ(app.focus, app::Focus::Files);
}

TEST_F(Navigation, TheWheelScrollsAnOpenOverlay) {
    load_fifty_files();
    draw_at(80, 12);
    press(U'?');
    mouse(MouseKind::WheelDown, 30, 5);
    mouse(MouseKind::WheelDown, 30, 5);
    EXPECT_EQ(app.overlay->scroll.offset, 2u);
    EXPECT_EQ(tree().selected, 0u) << "the pane behind does not move";
}

TEST_F(Navigation, SearchJumpsAsYouTypeAndEscGoesBack) {
    load_tree({node("/a/deep/dir/Needle.txt", false, 1), node("/a/other", false, 1), node("/b/needle2", false, 1),
               node("/c", false, 1)});
    app.focus = app::Focus::Files;
    press(KeyCode::Down);  // on b/
    const std::size_t origin = tree().selected;
    press(U'/');
    EXPECT_EQ(row(22), "/  type to search file names");
    for (const char32_t ch : {U'N', U'E', U'E'}) press(ch);
    // The first match at or after b/ is needle2 inside b, which opens.
    EXPECT_EQ(row(22), "/NEE  2 matches");
    EXPECT_EQ(tree().nodes[tree().visible[tree().selected].node].path, "/b/needle2");
    EXPECT_EQ(cells(3, 33, 3), "nee");
    // The match is marked, also on the highlighted row.
    EXPECT_EQ(buffer.cell(33, 3).pen.fg, termkit::core::Color::palette(3));
    EXPECT_TRUE(termkit::core::has(buffer.cell(33, 3).pen.attrs, termkit::core::Attr::Underline));
    EXPECT_FALSE(termkit::core::has(buffer.cell(36, 3).pen.attrs, termkit::core::Attr::Underline));
    EXPECT_EQ(cursor, (termkit::core::Position{4, 22}));
    press(U'x');
    EXPECT_EQ(row(22), "/NEEx  no match");
    EXPECT_EQ(tree().selected, origin) << "no match: back at the start";
    EXPECT_EQ(tree().visible.size(), 3u) << "and b/ is closed again";
    press(KeyCode::Backspace);
    press(KeyCode::Esc);
    EXPECT_EQ(tree().selected, origin);
    EXPECT_EQ(tree().visible.size(), 3u);
    EXPECT_FALSE(app.tree->search);
}

TEST_F(Navigation, EnterKeepsThePlaceAndNGoesOnThroughClosedDirectories) {
    load_tree({node("/a/deep/dir/Needle.txt", false, 1), node("/a/other", false, 1), node("/b/needle2", false, 1),
               node("/c", false, 1)});
    press(U'/');
    EXPECT_EQ(app.focus, app::Focus::Files);
    for (const char32_t ch : {U'n', U'e', U'e', U'd'}) press(ch);
    press(KeyCode::Enter);
    EXPECT_EQ(tree().nodes[tree().visible[tree().selected].node].path, "/a/deep/dir/Needle.txt");
    EXPECT_EQ(row(22), "2 matches · n/N next/previous");
    for (int i = 0; i < 4; ++i) press(U'h');  // to deep/dir/, close it, to a/, close it
    EXPECT_EQ(tree().visible.size(), 3u);
    press(U'n');  // from a/: the match inside it, closed again, opens
    EXPECT_EQ(tree().nodes[tree().visible[tree().selected].node].path, "/a/deep/dir/Needle.txt");
    EXPECT_EQ(row(22), "2 matches");
    press(U'n');  // b/ is closed too
    EXPECT_EQ(tree().nodes[tree().visible[tree().selected].node].path, "/b/needle2");
    press(U'n');
    EXPECT_EQ(tree().nodes[tree().visible[tree().selected].node].path, "/a/deep/dir/Needle.txt");
    EXPECT_EQ(row(22), "2 matches · search wrapped to the top");
    press(U'N');
    EXPECT_EQ(row(22), "2 matches · search wrapped to the bottom");
    EXPECT_EQ(tree().nodes[tree().visible[tree().selected].node].path, "/b/needle2");
    press(U's');  // another order: the matches follow it
    press(U'n');
    EXPECT_EQ(row(22), "2 matches · search wrapped to the top");
    press(KeyCode::Esc);
    press(U'n');
    EXPECT_TRUE(row(22).empty()) << "Esc ends the search";
}

TEST_F(Navigation, FindResultsListNewestFirstAndEnterOpensThePathInItsSnapshot) {
    load_tree({node("/etc", true)});  // snapshots c (newest) and b; c's tree shown
    press(U'F');
    for (const char32_t ch : {U'n', U'e', U'e', U'd'}) press(ch);
    EXPECT_EQ(row(22).substr(0, 27), "find in all snapshots: need");
    press(KeyCode::Esc);
    EXPECT_TRUE(std::holds_alternative<app::FindIdle>(app.find));

    // restic lists the older snapshot first; the overlay puts the newest first.
    app.find = app::FindRunning{"*need*"};
    draw_now();
    EXPECT_NE(row(22).find("finding *need* in all snapshots… (Esc stops)"), std::string::npos) << row(22);
    app.handle_msg(app::FindDone{"*need*", std::vector<restic::FoundNode>{
                                               {"b", "/deep/er/needle.txt", "file", 2048, "2024-01-02T03:04:05Z"},
                                               {"c", "/needle-dir", "dir", std::nullopt, std::nullopt},
                                           }});
    ASSERT_TRUE(app.overlay);
    EXPECT_TRUE(std::holds_alternative<app::FindIdle>(app.find));
    draw_now();
    EXPECT_NE(row(1).find("Found 2 matches for *need*"), std::string::npos) << row(1);
    // Snapshot, its time, size, modification time, path.
    EXPECT_NE(row(2).find("│c  2024-01-28 00:00        dir                    /needle-dir "), std::string::npos)
        << row(2);
    EXPECT_NE(row(3).find("│b  2024-01-27 00:00    2.0 KiB  2024-01-02 03:04  /deep/er/needle.txt "), std::string::npos)
        << row(3);

    press(KeyCode::Down);
    press(KeyCode::Enter);  // b's tree is not loaded yet: the path waits for it
    EXPECT_FALSE(app.overlay);
    EXPECT_EQ(app.selected_snapshot()->short_id, "b");
    EXPECT_EQ(app.focus, app::Focus::Files);
    app.handle_msg(
        app::TreeLoaded{"b", app.tree_generation,
                        std::vector{node("/deep/er/needle.txt", false, 2048), node("/deep/other", false, 1)}});
    ASSERT_TRUE(app.tree);
    EXPECT_EQ(tree().nodes[tree().visible[tree().selected].node].path, "/deep/er/needle.txt");

    // A find stopped with Esc: its late result is dropped.
    app.find = app::FindRunning{"*x*"};
    press(KeyCode::Esc);
    EXPECT_EQ(app.status, "find cancelled");
    app.handle_msg(app::FindDone{"*x*", std::vector<restic::FoundNode>{{"c", "/x", "file", 1, std::nullopt}}});
    EXPECT_FALSE(app.overlay);
}

}  // namespace
}  // namespace cofferlens::ui
