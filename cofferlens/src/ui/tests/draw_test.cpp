// The browser screen drawn into an in-memory buffer.
#include <gtest/gtest.h>

#include "cofferlens/src/app/keys.hpp"
#include "cofferlens/src/app/tests/app_fixture.hpp"
#include "cofferlens/src/ui/draw.hpp"
#include "cofferlens/src/ui/snapshot_rows.hpp"
#include "cofferlens/src/ui/tests/screen_fixture.hpp"
#include "termkit/core/frame.hpp"
#include "termkit/core/text.hpp"
#include "tests/support/process.hpp"
#include "tests/support/scoped_env.hpp"

namespace cofferlens::ui {
namespace {

using app::fixture::snapshot;
using fixture::node;
using fixture::Screen;
using termkit::core::Attr;
using termkit::core::Buffer;
using termkit::core::Color;
using termkit::core::Position;

constexpr std::uint8_t red = 1, green = 2, yellow = 3, blue = 4, cyan = 6, grey = 7, dark_grey = 8;

TEST_F(Screen, PanesRowsAndFocusColoursAt80x24) {
    load_tree({node("/etc", true)});
    draw_now();
    // Pane widths 28 (an id and a whole time), 31, 21; main area rows 0-21, status row 22,
    // help row 23.
    for (const auto& [x, glyph] : {std::pair{0, "┌"}, {27, "┐"}, {28, "┌"}, {58, "┐"}, {59, "┌"}, {79, "┐"}}) {
        EXPECT_EQ(buffer.cell(x, 0).symbol, glyph) << x;
        EXPECT_EQ(buffer.cell(x, 21).symbol, x == 0 || x == 28 || x == 59 ? "└" : "┘") << x;
    }
    EXPECT_EQ(row(0).substr(0, row(0).find("─")), "┌Snapshots (2)");
    EXPECT_EQ(column_of(0, "Files — c · by name"), 29);
    EXPECT_EQ(column_of(0, "Repository"), 60);
    EXPECT_EQ(row(22), "loaded 2 snapshot(s)");
    EXPECT_EQ(fg_of(22, "loaded"), Color::palette(grey));
    EXPECT_EQ(row(23), "q quit · Tab pane · ↑↓ move · Enter open · / search · r restore · ? help");
    EXPECT_EQ(fg_at(0, 23), Color::palette(dark_grey));

    const std::tuple<app::Focus, int> focused[] = {
        {app::Focus::Snapshots, 0}, {app::Focus::Files, 28}, {app::Focus::Details, 59}};
    for (const auto& [focus, x] : focused) {
        app.focus = focus;
        draw_now();
        for (int pane_x : {0, 28, 59}) {
            EXPECT_EQ(fg_at(pane_x, 0), Color::palette(pane_x == x ? cyan : dark_grey)) << pane_x;
            EXPECT_EQ(fg_at(pane_x, 10), Color::palette(pane_x == x ? cyan : dark_grey)) << pane_x;
        }
    }
}

TEST_F(Screen, SnapshotRowsAndTheHighlight) {
    load_tree({node("/etc", true)});
    app.snapshot_list.select(1);
    draw_now();
    EXPECT_EQ(cells(1, 0, 28), "│c         2024-01-28 00:00│");  // the time whole, without seconds
    EXPECT_EQ(fg_of(1, "c  "), Color::palette(yellow));
    EXPECT_EQ(fg_of(1, "2024"), Color::palette(grey));
    EXPECT_TRUE(buffer.cell(1, 1).pen.bg.is_default());
    // The selected row: dark-grey background and bold over the whole row, no symbol.
    EXPECT_EQ(cells(2, 0, 4), "│b  ");
    for (int x = 1; x < 27; ++x) {
        EXPECT_EQ(buffer.cell(x, 2).pen.bg, Color::palette(dark_grey)) << x;
        EXPECT_TRUE(termkit::core::has(buffer.cell(x, 2).pen.attrs, Attr::Bold)) << x;
    }
}

TEST_F(Screen, SpinnerTurnsInBothPlacesWhileLoading) {
    const std::pair<std::uint64_t, std::string> ticks[] = {{0, "⠋"}, {3, "⠸"}, {13, "⠸"}, {9, "⠏"}};
    for (const auto& [tick, frame] : ticks) {
        app.tick = tick;
        draw_at(120, 24);
        EXPECT_EQ(row(0).substr(0, row(0).find("─")), "┌Snapshots");
        EXPECT_NE(row(1).find(frame + " loading snapshots…"), std::string::npos) << row(1);
        EXPECT_EQ(fg_of(1, frame), Color::palette(grey));
        EXPECT_NE(screen().find("Snapshots:  " + frame + " loading…"), std::string::npos) << screen();
    }
    load_snapshots({"c"});
    app.tick = 5;
    draw_now();
    EXPECT_NE(row(1).find("⠴ loading files…"), std::string::npos) << row(1);
    EXPECT_EQ(row(0).find("Files —"), std::string::npos);
}

TEST_F(Screen, TreeRowsWithMarkersNamesAndSizes) {
    load_tree({node("/docs", true), node("/docs/small", false, 512), node("/docs/mid", false, 1536),
               node("/docs/big", false, 1048575), node("/docs/sub", true), node("/nosize", false)});
    app.tree->tree.expand_selected();
    draw_now();
    const std::string rows[] = {"▾ docs/",          "  ▸ sub/",         "    big  1024.0 KiB",
                                "    mid  1.5 KiB", "    small  512 B", "  nosize"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(cells(1 + i, 29, 20).substr(0, rows[i].size()), rows[i]) << row(1 + i);
    }
    EXPECT_EQ(fg_of(1, "docs/"), Color::palette(blue));
    EXPECT_EQ(fg_of(2, "sub/"), Color::palette(blue));
    EXPECT_TRUE(fg_of(3, "big").is_default());
    EXPECT_EQ(fg_of(3, "1024.0 KiB"), Color::palette(dark_grey));
    EXPECT_EQ(cells(6, 29, 29), "  nosize" + std::string(21, ' '));  // no size part
    // The selected tree row is highlighted, the others are not.
    EXPECT_EQ(buffer.cell(30, 1).pen.bg, Color::palette(dark_grey));
    EXPECT_TRUE(buffer.cell(30, 2).pen.bg.is_default());
}

TEST_F(Screen, DirectoryRowsShowTotalsChainsAndTheSortOrder) {
    load_tree(
        {node("/tmp/ux/rr/data/a", false, 1536), node("/tmp/ux/rr/data/b", false, 1024), node("/zeta", false, 4096)});
    draw_at(100, 24);
    EXPECT_EQ(column_of(0, "Files — c · by name"), 31);
    EXPECT_EQ(cells(1, 31, 38), "▸ tmp/ux/rr/data/  2.5 KiB · 2 files  ");
    EXPECT_EQ(fg_of(1, "tmp/ux/rr/data/"), Color::palette(blue));
    EXPECT_EQ(fg_of(1, "2.5 KiB · 2 files"), Color::palette(dark_grey));
    app.focus = app::Focus::Files;
    app::on_key(app, termkit::core::key(termkit::core::KeyCode::Enter));  // opens the whole chain
    draw_now();
    EXPECT_EQ(cells(2, 31, 16), "    a  1.5 KiB  ");
    app::on_key(app, termkit::core::char_key(U's'));
    draw_now();
    EXPECT_EQ(column_of(0, "Files — c · by size"), 31);
    EXPECT_EQ(cells(1, 31, 10), "  zeta  4.");
    EXPECT_EQ(cells(2, 31, 6), "▾ tmp/");
    app::on_key(app, termkit::core::char_key(U's'));
    draw_now();
    EXPECT_EQ(column_of(0, "Files — c · by time"), 31);
    app::on_key(app, termkit::core::char_key(U's'));
    draw_now();
    EXPECT_EQ(column_of(0, "Files — c · by name"), 31);
}

TEST_F(Screen, TreeScrollsOnlyAsFarAsTheSelectedRow) {
    std::vector<restic::LsLine> lines;
    for (int i = 0; i < 50; ++i) lines.push_back(node("/f" + std::to_string(100 + i), false));
    load_tree(std::move(lines));
    app.tree->tree.selected = 19;  // 20 rows fit: still the top rows
    draw_now();
    EXPECT_NE(row(1).find("f100"), std::string::npos);
    app.tree->tree.selected = 30;
    draw_now();
    EXPECT_NE(row(1).find("f111"), std::string::npos) << row(1);
    EXPECT_NE(row(20).find("f130"), std::string::npos) << row(20);
    EXPECT_EQ(buffer.cell(30, 20).pen.bg, Color::palette(dark_grey));
}

TEST_F(Screen, SnapshotListKeepsItsOffsetWhileTheSelectionStaysInView) {
    // Only the rows in view are built; the offset is kept between frames and moves only as
    // far as the selection needs.
    std::vector<restic::Snapshot> list;
    for (int i = 0; i < 1000; ++i) list.push_back(snapshot("s" + std::to_string(1000 + i), "2024-01-01T00:00:00Z"));
    app.handle_msg(app::SnapshotsLoaded{std::move(list)});
    app.snapshot_list.select(500);
    draw_now();
    EXPECT_NE(row(20).find("s1500"), std::string::npos) << row(20);
    EXPECT_NE(row(1).find("s1481"), std::string::npos) << row(1);
    app.snapshot_list.select(482);
    draw_now();
    EXPECT_NE(row(1).find("s1481"), std::string::npos) << "offset kept: " << row(1);
    EXPECT_EQ(buffer.cell(2, 2).pen.bg, Color::palette(dark_grey)) << "highlight on row 2";
    app.snapshot_list.select(999);
    draw_now();
    EXPECT_NE(row(20).find("s1999"), std::string::npos) << row(20);
    app.snapshot_list.select(0);
    draw_now();
    EXPECT_NE(row(1).find("s1000"), std::string::npos) << row(1);
}

TEST_F(Screen, DetailsShowTheSelectedSnapshotAndTagsOnlyWhenThereAreSome) {
    // Written at +02:00, shown in the local zone (UTC in these tests).
    auto tagged = snapshot("t1", "2024-05-01T12:34:56.123456789+02:00");
    tagged.tags = {"a", "b"};
    tagged.paths = {"/home", "/etc"};
    app.handle_msg(app::SnapshotsLoaded{std::vector{tagged, snapshot("u1", "2024-04-01T00:00:00Z")}});
    draw_at(200, 24);
    const std::string all = screen();
    for (const std::string line :
         {"Repository: /nonexistent/cofferlens-test-repo", "Env file:   .test.env", "Snapshots:  2", "Snapshot:   t1",
          "Time:       2024-05-01 10:34:56", "Host:       host", "User:       user", "Paths:      /home, /etc",
          "Tags:       a, b"}) {
        EXPECT_NE(all.find(line), std::string::npos) << line << "\n" << all;
    }
    on_key(app, termkit::core::char_key(U'j'));
    draw_at(200, 24);
    EXPECT_EQ(screen().find("Tags:"), std::string::npos);
    EXPECT_NE(screen().find("Snapshot:   u1"), std::string::npos);
}

TEST_F(Screen, FailuresAndEmptyStates) {
    app.handle_msg(app::SnapshotsLoaded{std::unexpected(std::string("Fatal: wrong password"))});
    draw_now();
    EXPECT_EQ(row(0).substr(0, row(0).find("─", 4)), "┌Snapshots — error");
    EXPECT_EQ(cells(1, 0, 28), "│Fatal: wrong password     │");
    EXPECT_EQ(cells(3, 0, 28), "│press R to retry          │");
    EXPECT_EQ(fg_of(3, "press"), Color::palette(red));
    int snapshots_row = -1;
    for (int y = 0; y < 24; ++y) {
        if (row(y).find("Snapshots:  error") != std::string::npos) snapshots_row = y;
    }
    ASSERT_GE(snapshots_row, 0) << screen();
    EXPECT_EQ(fg_of(snapshots_row, "error"), Color::palette(red));
    EXPECT_EQ(fg_of(snapshots_row, "Snapshots:"), Color::palette(grey));
    EXPECT_NE(screen().find("no snapshot selected"), std::string::npos);

    app.handle_msg(app::SnapshotsLoaded{std::vector<restic::Snapshot>{}});
    draw_now();
    EXPECT_NE(row(1).find("no snapshots"), std::string::npos);
    EXPECT_NE(row(1).find("no snapshot selected"), std::string::npos);

    load_snapshots({"c"});
    app.handle_msg(app::TreeLoaded{"c", app.tree_generation, std::unexpected(std::string("ls broke"))});
    draw_now();
    EXPECT_NE(row(1).find("ls broke"), std::string::npos);
    EXPECT_NE(row(3).find("press R to retry"), std::string::npos);
}

// restic's error stream can be 64 KiB: the pane shows its start, cut between characters.
TEST_F(Screen, ALongErrorShowsItsStartAndNoBrokenCharacter) {
    struct Case {
        const char* name;
        std::string error;
        std::string first_row, second_row;
    };
    std::string many_lines;
    for (int i = 0; i < 5000; ++i) many_lines += "line " + std::to_string(i) + "\n";
    std::string wide;
    for (int i = 0; i < 30000; ++i) wide += "é";
    for (const auto& c :
         {Case{"thousands of lines", many_lines, "│line 0                    │", "│line 1                    │"},
          Case{"one line of two-byte characters", wide, "│éééééééééééééééééééééééééé│",
               "│éééééééééééééééééééééééééé│"}}) {
        SCOPED_TRACE(c.name);
        app.handle_msg(app::SnapshotsLoaded{std::unexpected(c.error)});
        draw_now();
        EXPECT_EQ(cells(1, 0, 28), c.first_row);
        EXPECT_EQ(cells(2, 0, 28), c.second_row);
        EXPECT_EQ(screen().find("\xEF\xBF\xBD"), std::string::npos) << "a character cut in two";
    }
}

TEST_F(Screen, StatusRowPrefersRunningThenOutcomeThenStatus) {
    app.status = "no snapshot selected";
    app.restore_outcome = app::RestoreOutcome{true, "restore finished: /tmp/x"};
    draw_now();
    EXPECT_EQ(row(22), "restore finished: /tmp/x");
    EXPECT_EQ(fg_at(0, 22), Color::palette(green));
    app.restore_outcome->success = false;
    draw_now();
    EXPECT_EQ(fg_at(0, 22), Color::palette(red));
    // A running restore names its target; a status set meanwhile ("a restore is already
    // running") is shown after it, not hidden.
    app.restore = app::RestoreRunning{"/tmp/x"};
    app.tick = 1;
    draw_now();
    EXPECT_EQ(row(22), "⠙ restore running into /tmp/x… (Esc stops it) · no snapshot selected");
    EXPECT_EQ(fg_at(0, 22), Color::palette(yellow));
    // Stopping asks first; so does quitting.
    std::get<app::RestoreRunning>(app.restore).asking = app::RestoreRunning::Asking::stop_and_quit;
    draw_now();
    EXPECT_EQ(row(22), "A restore is running. Stop it and quit? [y/n]");
    std::get<app::RestoreRunning>(app.restore).asking = app::RestoreRunning::Asking::stop;
    draw_now();
    EXPECT_EQ(row(22), "Stop the running restore? /tmp/x keeps what is restored so far. [y/n]");
    app.restore = app::Idle{};
    app.restore_outcome.reset();
    draw_now();
    EXPECT_EQ(row(22), "no snapshot selected");
}

// An error of many lines, or a long one, shows its first line and where the rest is.
TEST_F(Screen, StatusRowShowsAnErrorsFirstLineAndTheOverlayAllOfIt) {
    std::string error = "Fatal: unable to open config file: Stat: stat /srv/repo/config: permission denied\n";
    for (int i = 1; i <= 30; ++i) error += "detail line " + std::to_string(i) + "\n";
    app.restore = app::RestoreRunning{"/tmp/x"};
    app.handle_msg(app::RestoreDone{std::unexpected(error)});
    draw_at(80, 24);
    EXPECT_EQ(row(22), "Fatal: unable to open config file: Stat: stat /srv/repo/config…  (e: full error)");
    EXPECT_EQ(fg_at(0, 22), Color::palette(red));
    EXPECT_EQ(row(22).find("^J"), std::string::npos);

    app::on_key(app, termkit::core::char_key(U'e'));
    draw_at(80, 24);
    ASSERT_TRUE(app.overlay);
    EXPECT_EQ(cells(1, 2, 6), "┌Error");
    // Wrapped within the overlay: nothing is cut at its right edge.
    EXPECT_EQ(cells(2, 2, 76), "│Fatal: unable to open config file: Stat: stat /srv/repo/config: permission│");
    EXPECT_EQ(cells(3, 2, 8), "│denied ") << screen();
    EXPECT_NE(row(1).find("1–18 of 32"), std::string::npos) << row(1);
    app::on_key(app, termkit::core::key(termkit::core::KeyCode::End));
    draw_at(80, 24);
    EXPECT_NE(row(1).find("15–32 of 32"), std::string::npos) << row(1);
    EXPECT_EQ(cells(19, 3, 14), "detail line 30") << screen();
}

TEST_F(Screen, ConfirmationPopupSizeAndPlace) {
    struct Case {
        const char* name;
        int width, height;
        int left, top, popup_width, popup_height;
    };
    const Case cases[] = {
        {"80x24: full size, centred", 80, 24, 5, 6, 70, 11},
        {"30 columns: narrowed to the margins", 30, 24, 2, 6, 26, 11},
        {"100 columns: full size, centred", 100, 24, 15, 6, 70, 11},
        {"5 rows: as high as the screen", 80, 5, 5, 0, 70, 5},
    };
    fixtures::ScopedEnv home{{{"HOME", "/home/ann"}}};
    app.restore = app::confirmation_for("~/t", "c", {"/etc/hosts"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        draw_at(c.width, c.height);
        const int right = c.left + c.popup_width - 1;
        const int bottom = c.top + c.popup_height - 1;
        EXPECT_EQ(buffer.cell(c.left, c.top).symbol, "┌");
        EXPECT_EQ(buffer.cell(right, c.top).symbol, "┐");
        EXPECT_EQ(buffer.cell(c.left, bottom).symbol, "└");
        EXPECT_EQ(buffer.cell(right, bottom).symbol, "┘");
        EXPECT_EQ(fg_at(c.left, c.top), Color::palette(yellow));
        EXPECT_EQ(column_of(c.top, "Confirm restore"), c.left + 1);
        EXPECT_FALSE(cursor);
    }
    // The target as restic gets it and where the item lands under it.
    draw_at(100, 24);
    EXPECT_EQ(column_of(7, "Snapshot: c"), 16);
    EXPECT_EQ(column_of(8, "Path:     /etc/hosts"), 16);
    EXPECT_EQ(column_of(9, "Target:   /home/ann/t"), 16);
    EXPECT_EQ(column_of(10, "Restores: /home/ann/t/etc/hosts"), 16);
    EXPECT_EQ(cells(11, 15, 70), "│" + std::string(68, ' ') + "│");  // the blank line, cleared underneath
    EXPECT_EQ(column_of(12, "[y] restore   [n]/Esc cancel"), 16);
    EXPECT_EQ(fg_of(12, "[y]"), Color::palette(green));
    EXPECT_EQ(fg_of(12, "[n]/Esc"), Color::palette(red));
    EXPECT_TRUE(fg_of(12, " cancel").is_default());

    app.restore = app::confirmation_for("~/t", "c", {});
    draw_at(100, 24);
    EXPECT_EQ(column_of(8, "Target:   /home/ann/t"), 16);
}

TEST_F(Screen, ConfirmationWarnsInTheWarningColourWhenTheItemExists) {
    fixtures::TempDir target("confirm");
    std::filesystem::create_directories(target / "etc");
    fixtures::write_file(target / "etc/hosts", "old\n");
    app.restore = app::confirmation_for(target.path(), "c", {"/etc/hosts"});
    draw_at(100, 24);
    // Right under the line that names the item's place.
    EXPECT_EQ(column_of(10, "Restores: " + target.path()), 16) << screen();
    EXPECT_EQ(column_of(11, "It exists already: existing files will be overwritten"), 16) << row(11);
    EXPECT_EQ(fg_of(11, "It exists"), Color::palette(yellow));
    // A whole snapshot into a directory that is there: under the target.
    app.restore = app::confirmation_for(target.path(), "c", {});
    draw_at(100, 24);
    EXPECT_EQ(column_of(8, "Target:   " + target.path()), 16) << screen();
    EXPECT_EQ(column_of(9, "It exists already"), 16) << row(9);
    // Nothing there yet: no warning.
    app.restore = app::confirmation_for(target / "new", "c", {"/etc/hosts"});
    draw_at(100, 24);
    EXPECT_EQ(screen().find("will be overwritten"), std::string::npos);
}

// Long paths keep their start and their name, one row each, and the warning stays in view.
TEST_F(Screen, ConfirmationElidesLongPathsInTheMiddle) {
    fixtures::TempDir target("confirm");
    const std::string deep = "/srv/" + std::string(60, 'd') + "/" + std::string(40, 'e') + "/last.txt";
    std::filesystem::create_directories(target.path() + std::filesystem::path(deep).parent_path().string());
    fixtures::write_file(target.path() + deep, "old\n");
    app.restore = app::confirmation_for(target.path(), "c", {deep});
    for (const int width : {80, 200}) {
        SCOPED_TRACE(width);
        draw_at(width, 24);
        const int left = (width - 70) / 2;  // the popup is 70 columns wide
        const std::string path_row = cells(8, left + 1, 68);
        EXPECT_TRUE(path_row.starts_with("Path:     /srv/dddd")) << screen();
        EXPECT_TRUE(path_row.ends_with("eeee/last.txt")) << path_row;
        EXPECT_NE(path_row.find("…"), std::string::npos);
        const std::string restores_row = cells(10, left + 1, 68);
        EXPECT_TRUE(restores_row.starts_with("Restores: " + target.path())) << restores_row;
        EXPECT_TRUE(restores_row.ends_with("/last.txt")) << restores_row;
        EXPECT_EQ(column_of(11, "It exists already: existing files will be overwritten"), left + 1) << screen();
        EXPECT_EQ(column_of(13, "[y] restore"), left + 1) << screen();
        EXPECT_EQ(cells(8, left + 69, 1), "│");
    }
}

TEST_F(Screen, PromptPopupPlacesTheCursorAtTheInsertionPoint) {
    struct Case {
        const char* name;
        int width;
        std::string input;
        std::size_t cursor;
        int left, popup_width, cursor_x;
    };
    const std::string long_input(80, 'x');
    const Case cases[] = {
        {"at the end of the default", 100, "~/restic-restore-c", 18, 20, 60, 21 + 18},
        {"after wide characters: display width, not bytes", 100, "日本x", 3, 20, 60, 21 + 2},
        {"after ESC, drawn as ^[ in two columns", 100,
         "a\x1b"
         "b",
         2, 20, 60, 21 + 3},
        {"long input: never past the last inner column", 100, long_input, long_input.size(), 20, 60, 21 + 57},
        {"30 columns: narrowed popup", 30, "abc", 0, 2, 26, 3},
        {"3 columns: no interior at all", 3, "abc", 3, 1, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.restore = app::RestorePrompt{c.input, "c", {}, c.cursor};
        draw_at(c.width, 24);
        if (c.popup_width > 0) {
            EXPECT_EQ(buffer.cell(c.left, 10).symbol, "┌");
            EXPECT_EQ(buffer.cell(c.left + c.popup_width - 1, 12).symbol, "┘");
            EXPECT_EQ(column_of(10, "Restore to directory"), c.left + 1);
        }
        ASSERT_TRUE(cursor);
        EXPECT_EQ(cursor->x, c.cursor_x);
        EXPECT_EQ(cursor->y, 11);
    }
    app.restore = app::RestorePrompt{"abc", "c", {}, 1};
    draw_at(80, 5);  // three rows high, centred: rows 1 to 3
    EXPECT_EQ(buffer.cell(10, 1).symbol, "┌");
    EXPECT_EQ(buffer.cell(69, 3).symbol, "┘");
    EXPECT_EQ(cursor, (Position{12, 2}));

    // A long target scrolls: its start at first, its end once the cursor is there.
    app.restore = app::RestorePrompt{long_input + "END", "c", {}, 0};
    draw_at(100, 24);
    EXPECT_EQ(cells(11, 20, 60), "│" + std::string(57, 'x') + "…│");
    std::get<app::RestorePrompt>(app.restore).cursor = long_input.size() + 3;
    draw_at(100, 24);
    EXPECT_EQ(cells(11, 20, 60), "│…" + std::string(53, 'x') + "END │");
    EXPECT_EQ(cursor, (Position{21 + 57, 11}));
}

// The prompts in the status row scroll too: the end being typed stays in view beside the label.
TEST_F(Screen, StatusRowPromptKeepsTheCursorInView) {
    const std::string pattern = "start-" + std::string(80, 'p') + "-end";
    app.find = app::FindPrompt{pattern, pattern.size()};
    draw_at(80, 24);
    EXPECT_TRUE(row(22).starts_with("find in all snapshots: …")) << row(22);
    EXPECT_TRUE(row(22).ends_with("p-end")) << row(22);
    ASSERT_TRUE(cursor);
    EXPECT_EQ(cursor->x, 79);
    EXPECT_EQ(cursor->y, 22);
    app.find = app::FindPrompt{pattern, 0};
    draw_at(80, 24);
    EXPECT_TRUE(row(22).starts_with("find in all snapshots: start-ppp")) << row(22);
    EXPECT_EQ(cursor->x, 23);
}

TEST_F(Screen, OutsideTextIsShownNotExecuted) {
    auto odd = snapshot("id\x1b[2J", "2024-01-01T00:00:00Z");
    odd.hostname =
        "host\x07\xc2\x9b"
        "31m\xff";
    app.handle_msg(app::SnapshotsLoaded{std::vector{odd}});
    app.handle_msg(app::TreeLoaded{"id\x1b[2J", app.tree_generation, std::vector{node("/bad\x1b[31mname", false)}});
    draw_at(160, 24);
    const std::string all = screen();
    EXPECT_NE(all.find("bad^[[31mname"), std::string::npos) << all;
    EXPECT_NE(all.find("Host:       host^G<U+009B>31m\\xFF"), std::string::npos) << all;
    EXPECT_NE(all.find("Files — id^[[2J"), std::string::npos) << all;
    for (int y = 0; y < buffer.height(); ++y) {
        for (int x = 0; x < buffer.width(); ++x) {
            for (unsigned char ch : buffer.cell(x, y).symbol) EXPECT_GE(ch, 0x20) << x << "," << y;
        }
    }
}

TEST(Masking, RepositoryPasswordIsHiddenInTheDetailsPane) {
    app::App app({".env", {{"RESTIC_REPOSITORY", "rest:https://ann:hunter2@127.0.0.1:1/r"}}});
    Buffer buffer(140, 24);
    termkit::core::Frame frame(buffer);
    draw(frame, app);
    EXPECT_EQ(app.env->at("RESTIC_REPOSITORY"),
              "rest:https://ann:hunter2@127.0.0.1:1/r");  // restic gets the real value
    std::string all;
    for (int y = 0; y < 24; ++y) all += buffer.row_text(y);
    EXPECT_NE(all.find("rest:https://ann:***@127.0.0.1:1/r"), std::string::npos) << all;
    EXPECT_EQ(all.find("hunter2"), std::string::npos);
    app.tree_cancel->store(true);
    app.jobs.stop_children(restic::stop_grace);
}

// The details name the repository restic will open, wherever it comes from.
TEST(Details, RepositoryLineSaysWhereTheRepositoryComesFrom) {
    fixtures::TempDir dir("details");
    const std::string file = dir / "repository";
    fixtures::write_file(file, "rest:https://ann:hunter2@127.0.0.1:1/r\n");
    struct Case {
        const char* name;
        envfile::Vars vars;
        std::map<std::string, std::string> inherited;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"repository file",
         {{"RESTIC_REPOSITORY_FILE", file}},
         {{"RESTIC_REPOSITORY", "/srv/env"}},
         {"Repository: rest:https://ann:***@127.0.0.1:1/r", "Source:     RESTIC_REPOSITORY_FILE " + file}},
        {"inherited",
         {{"RESTIC_PASSWORD", "x"}},
         {{"RESTIC_REPOSITORY", "/srv/env"}, {"RESTIC_REPOSITORY_FILE", ""}},
         {"Repository: /srv/env", "Source:     RESTIC_REPOSITORY from the environment"}},
        {"missing file",
         {{"RESTIC_REPOSITORY_FILE", dir / "gone"}},
         {},
         {"Repository: RESTIC_REPOSITORY_FILE " + (dir / "gone") + " does not exist"}},
    };
    for (const auto& c : cases) {
        const fixtures::ScopedEnv env{c.inherited};
        app::App app({".env", c.vars});
        Buffer buffer(300, 24);
        termkit::core::Frame frame(buffer);
        draw(frame, app);
        std::string all;
        for (int y = 0; y < 24; ++y) all += buffer.row_text(y) + "\n";
        for (const auto& line : c.lines) EXPECT_NE(all.find(line), std::string::npos) << c.name << "\n" << all;
        EXPECT_EQ(all.find("hunter2"), std::string::npos) << c.name;
        app.tree_cancel->store(true);
        app.jobs.stop_children(restic::stop_grace);
    }
}

}  // namespace
}  // namespace cofferlens::ui

namespace cofferlens::ui {
namespace {

TEST_F(Screen, HelpOverlayScrollsOverThePanesAndClosesWithEscOrQuestionMark) {
    app.handle_msg(app::SnapshotsLoaded{std::vector<restic::Snapshot>{snapshot("c")}});
    app::on_key(app, termkit::core::char_key(U'?'));
    draw_at(80, 12);
    ASSERT_TRUE(app.overlay);
    // Two columns of the panes stay visible on each side.
    EXPECT_EQ(cells(0, 2, 5), "┌Help");
    EXPECT_EQ(cells(9, 2, 1), "└");
    EXPECT_EQ(cells(1, 3, 10), "Everywhere");
    EXPECT_EQ(cells(1, 77, 1), "│");
    EXPECT_NE(row(0).find("1–8 of"), std::string::npos) << row(0);
    EXPECT_NE(row(9).find("Esc close"), std::string::npos) << row(9);
    EXPECT_TRUE(row(11).ends_with("? help")) << "the footer stays visible below the overlay";

    app::on_key(app, termkit::core::key(termkit::core::KeyCode::PageDown));
    draw_now();
    EXPECT_NE(row(0).find("9–16 of"), std::string::npos) << row(0);
    EXPECT_EQ(row(1).find("Everywhere"), std::string::npos);
    app::on_key(app, termkit::core::char_key(U'?'));
    EXPECT_FALSE(app.overlay);
    app::on_key(app, termkit::core::char_key(U'?'));
    app::on_key(app, termkit::core::key(termkit::core::KeyCode::Esc));
    EXPECT_FALSE(app.overlay);
    app::on_key(app, termkit::core::char_key(U'q'));
    EXPECT_TRUE(app.should_quit);
}

}  // namespace
}  // namespace cofferlens::ui

namespace cofferlens::ui {
namespace {

TEST_F(Screen, SnapshotColumnsAreDroppedFromTheRightAsTheScreenNarrows) {
    auto tagged = snapshot("1234abcd", "2024-05-01T12:34:56.5Z");
    tagged.hostname = "nas01";
    tagged.tags = {"daily", "weekly"};
    app.handle_msg(app::SnapshotsLoaded{std::vector{tagged}});
    struct Case {
        const char* name;
        int screen_width;
        std::string row;  // inside the snapshot pane's borders
    };
    const Case cases[] = {
        {"80: id and time without seconds", 80, "1234abcd  2024-05-01 12:34"},
        {"120: the host before the seconds", 120, "1234abcd  2024-05-01 12:34  nas01 "},
        {"200: everything", 200, "1234abcd  2024-05-01 12:34:56  nas01  daily,weekly "},
    };
    for (const auto& c : cases) {
        draw_at(c.screen_width, 24);
        EXPECT_EQ(cells(1, 1, static_cast<int>(termkit::core::display_width(c.row))), c.row) << c.name;
    }
    draw_at(160, 24);
    EXPECT_EQ(fg_of(1, "daily"), Color::palette(cyan));
    EXPECT_TRUE(fg_of(1, "nas01").is_default());
}

TEST_F(Screen, DetailsShowTheBackupSummaryWhenResticGivesOne) {
    auto summarised = snapshot("s1", "2024-05-01T12:34:56Z");
    summarised.summary = restic::SnapshotSummary{
        12, 3, 1219, 1234, 5 * 1024 * 1024, 1536, "2024-05-01T12:34:56.5Z", "2024-05-01T12:36:01.9Z"};
    app.handle_msg(app::SnapshotsLoaded{std::vector{summarised, snapshot("plain", "2024-04-01T00:00:00Z")}});
    draw_at(200, 24);
    for (const std::string line : {"Files:      1,234 files: 12 new, 3 changed", "Size:       5.0 MiB, 1.5 KiB added",
                                   "Took:       1 min 5 s"}) {
        EXPECT_NE(screen().find(line), std::string::npos) << line << "\n" << screen();
    }
    app::on_key(app, termkit::core::char_key(U'j'));
    draw_at(200, 24);
    EXPECT_EQ(screen().find("Files:"), std::string::npos) << "restic 0.14 gives no summary";
}

TEST(SnapshotColumns, DroppingOrder) {
    struct Case {
        const char* name;
        int width;
        SnapshotColumns expected;
    };
    // id 8, gaps 2, time 19 or 16, host 6, tags at least 6.
    const Case cases[] = {
        {"all", 45, {true, true, 6, 6}},
        {"tags take the rest", 52, {true, true, 6, 13}},
        {"seconds go before the tags", 44, {true, false, 6, 8}},
        {"then the tags", 41, {true, true, 6, 0}},
        {"then the seconds", 36, {true, false, 6, 0}},
        {"then the host", 33, {true, true, 0, 0}},
        {"time without seconds", 26, {true, false, 0, 0}},
        {"id only", 25, {false, false, 0, 0}},
    };
    for (const auto& c : cases) {
        const SnapshotColumns got = snapshot_columns(c.width, 6);
        EXPECT_EQ(got.time, c.expected.time) << c.name;
        EXPECT_EQ(got.seconds, c.expected.seconds) << c.name;
        EXPECT_EQ(got.host_width, c.expected.host_width) << c.name;
        EXPECT_EQ(got.tags_width, c.expected.tags_width) << c.name;
    }
    EXPECT_EQ(snapshot_columns(40, 0).host_width, 0) << "no host column without hosts";
    EXPECT_EQ(snapshot_columns(200, 40).host_width, 16) << "long hosts are cut";
}

}  // namespace
}  // namespace cofferlens::ui
