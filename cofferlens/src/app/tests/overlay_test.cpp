// The shared movement keys, the scroll offset that follows a selection, overlays and the
// footer hints.
#include <gtest/gtest.h>

#include <string>

#include "cofferlens/src/app/help.hpp"
#include "cofferlens/src/app/overlay.hpp"
#include "cofferlens/src/app/scroll.hpp"
#include "termkit/core/text.hpp"

namespace cofferlens::app {
namespace {

using termkit::core::char_key;
using termkit::core::key;
using termkit::core::KeyCode;
using termkit::core::KeyEvent;

// keep_in_view moves the offset as little as it can: it stays while the selection lies in the rows
// from offset to offset + page - 1, and otherwise the selection lands on the nearest edge of the
// view.
TEST(Scroll, TheViewMovesOnlyAtItsEdges) {
    struct Case {
        const char* name;
        std::size_t offset, page, selected, count, expected;
    };
    // Below the view the new offset is selected - page + 1, so 15 gives 11 and 50 gives 46. The
    // last full page limits it: 22 rows with a page of 5 allow at most 17, which pulls the stale
    // 90 back. With 6 rows on a page of 10 that limit is 0, where a plain unsigned count - page
    // would wrap.
    const Case cases[] = {
        {"inside the view stays", 10, 5, 12, 100, 10},
        {"last row of the view stays", 10, 5, 14, 100, 10},
        {"one below scrolls by one", 10, 5, 15, 100, 11},
        {"far below puts it on the last row", 10, 5, 50, 100, 46},
        {"above puts it on the first row", 10, 5, 3, 100, 3},
        {"a shrunk list shows a full last page", 90, 5, 20, 22, 17},
        {"a list shorter than the page starts at 0", 4, 10, 2, 6, 0},
        {"page 0 counts as 1", 0, 0, 7, 10, 7},
    };
    for (const auto& c : cases) {
        Scroll scroll{c.offset, c.page};
        keep_in_view(scroll, c.selected, c.count);
        EXPECT_EQ(scroll.offset, c.expected) << c.name;
    }
}

// moved_index returns nothing for a key that moves nothing, but the current index when a movement
// key is already at the end of the list. A caller can therefore tell an unrelated key from a move
// that had no room.
TEST(Scroll, MovementKeysClampToTheList) {
    struct Case {
        const char* name;
        KeyEvent key;
        std::size_t current;
        std::optional<std::size_t> expected;
    };
    // 50 rows, a page of 10.
    const Case cases[] = {
        {"Down", key(KeyCode::Down), 5, 6},
        {"j", char_key(U'j'), 49, 49},
        {"Up at the top", key(KeyCode::Up), 0, 0},
        {"k", char_key(U'k'), 5, 4},
        {"PgDn", key(KeyCode::PageDown), 5, 15},
        {"PgDn near the end", key(KeyCode::PageDown), 45, 49},
        {"PgUp near the top", key(KeyCode::PageUp), 5, 0},
        {"Home", key(KeyCode::Home), 30, 0},
        {"End", key(KeyCode::End), 3, 49},
        {"g", char_key(U'g'), 30, 0},
        {"G", char_key(U'G'), 3, 49},
        {"another key", char_key(U'x'), 3, std::nullopt},
        {"Ctrl+J is not j", char_key(U'j', termkit::core::Mod::Ctrl), 3, std::nullopt},
    };
    // PgDn from 45 would reach 55 and stops at 49; PgUp from 5 stops at 0, where an unsigned 5 -
    // 10 would wrap.
    for (const auto& c : cases) EXPECT_EQ(moved_index(c.key, c.current, 50, 10), c.expected) << c.name;
    // Without rows there is no valid index to give back, even for a movement key.
    EXPECT_EQ(moved_index(key(KeyCode::Down), 0, 0, 10), std::nullopt) << "empty list";
}

// These tests draw nothing, so the row count and the page are set by hand. One row per line holds
// as long as no line wraps.
Overlay text_overlay(std::size_t lines, std::size_t page) {
    Overlay overlay;
    for (std::size_t i = 0; i < lines; ++i) overlay.lines.emplace_back("line " + std::to_string(i));
    overlay.rows = lines;
    overlay.scroll.page = page;
    return overlay;
}

// A text has no selection: the keys move the offset itself, at most to rows - page, here 30 - 10 =
// 20.
TEST(OverlayKeys, ATextScrollsItsViewUpToTheLastFullPage) {
    Overlay overlay = text_overlay(30, 10);
    // Each step starts from the offset the one before left, so the order matters: the second
    // PageDown would go from 11 to 21 and stops at 20, and the Up after it gives 19.
    const std::pair<KeyEvent, std::size_t> steps[] = {
        {key(KeyCode::Down), 1},      {key(KeyCode::PageDown), 11}, {key(KeyCode::PageDown), 20},
        {key(KeyCode::PageDown), 20}, {key(KeyCode::Up), 19},       {char_key(U'g'), 0},
        {key(KeyCode::End), 20},      {key(KeyCode::Home), 0},      {key(KeyCode::PageUp), 0},
    };
    for (const auto& [k, offset] : steps) {
        EXPECT_EQ(overlay_key(overlay, k), OverlayAction::None);
        EXPECT_EQ(overlay.scroll.offset, offset);
    }
    EXPECT_EQ(overlay_key(overlay, key(KeyCode::Enter)), OverlayAction::None) << "a text has nothing to choose";
    EXPECT_EQ(overlay_key(overlay, key(KeyCode::Esc)), OverlayAction::Close);

    Overlay wrapped = text_overlay(3, 10);
    // The limit comes from rows, not from the number of lines: 25 - 10 = 15, where 3 lines on a
    // page of 10 would not scroll at all.
    wrapped.rows = 25;  // three long lines wrapped into 25 rows
    overlay_key(wrapped, char_key(U'G'));
    EXPECT_EQ(wrapped.scroll.offset, 15u);
    scroll_overlay(wrapped, -3);
    EXPECT_EQ(wrapped.scroll.offset, 12u);
}

// In a selectable overlay the same keys move the selection, and the offset follows by the edge
// rule: row 10 is one below the rows 0 to 9, so the view moves to 1.
TEST(OverlayKeys, AListMovesItsSelectionAndTheViewFollows) {
    Overlay overlay = text_overlay(30, 10);
    overlay.selectable = true;
    overlay_key(overlay, key(KeyCode::PageDown));
    EXPECT_EQ(overlay.selected, 10u);
    EXPECT_EQ(overlay.scroll.offset, 1u);
    overlay_key(overlay, key(KeyCode::Up));
    EXPECT_EQ(overlay.selected, 9u);
    EXPECT_EQ(overlay.scroll.offset, 1u) << "the view stays while the selection is inside it";
    // The step counts from the selection: 9 + 100 clamps to the last row, 29, and the view ends at
    // 29 - 10 + 1 = 20.
    scroll_overlay(overlay, +100);
    EXPECT_EQ(overlay.selected, 29u);
    EXPECT_EQ(overlay.scroll.offset, 20u);
    EXPECT_EQ(overlay_key(overlay, key(KeyCode::Enter)), OverlayAction::Choose);

    // With no lines, index 0 names nothing, so Enter must not report a choice, and scrolling
    // leaves the selection at 0.
    Overlay empty;
    empty.selectable = true;
    EXPECT_EQ(overlay_key(empty, key(KeyCode::Enter)), OverlayAction::None);
    scroll_overlay(empty, 1);
    EXPECT_EQ(empty.selected, 0u);
}

TEST(Help, FooterHintsDropTheLeastImportantFirstAndEndWithHelp) {
    struct Case {
        const char* name;
        int width;
        std::string expected;
    };
    // At 71 columns the line with "r restore" would need 72, so that hint goes too. "F find" would
    // then fit, at 69, but a less important hint is not put back. At 40, search stays while moving
    // goes, though moving stands further left: importance decides what is dropped, position only
    // the order shown.
    const Case cases[] = {
        {"wide", 200,
         "q quit · Tab pane · ↑↓ move · Enter open · / search · F find · s sort · v view · r restore · R refresh · "
         "? help"},
        {"restore dropped", 71, "q quit · Tab pane · ↑↓ move · Enter open · / search · ? help"},
        {"search is kept over moving", 40, "q quit · Tab pane · / search · ? help"},
        {"only quit fits", 16, "q quit · ? help"},
        {"too narrow for any hint", 10, "? help"},
    };
    for (const auto& c : cases) {
        const std::string hints = footer_hints(c.width);
        EXPECT_EQ(hints, c.expected) << c.name;
        // Columns are compared, not bytes, since the arrows and the middle dots take several bytes
        // each. The floor of 6 is the width of "? help", which stays even when nothing else fits.
        EXPECT_LE(termkit::core::display_width(hints), std::max(c.width, 6)) << c.name;
    }
}

TEST(Help, TheOverlayGroupsKeysByPane) {
    const Overlay help = help_overlay();
    EXPECT_EQ(help.kind, OverlayKind::Help);
    EXPECT_FALSE(help.selectable);
    // The spans are joined line by line, so an expected heading that ends in a line feed matches
    // only where it closes its line.
    std::string all;
    for (const auto& line : help.lines) {
        for (const auto& span : line.spans) all += span.text;
        all += '\n';
    }
    for (const char* expected : {"Everywhere\n", "Snapshots\n", "Files\n", "Mouse\n", "PgUp PgDn", "?  "}) {
        EXPECT_NE(all.find(expected), std::string::npos) << expected;
    }
}

}  // namespace
}  // namespace cofferlens::app
