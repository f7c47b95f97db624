/*
 * Checks scrolling, highlighting and selection handling by rendering lists into small buffers and
 * reading back both the cells and the ListState. The state is passed in with chosen values and
 * inspected after the draw, because rendering is what corrects it.
 */
#include "termkit/widgets/list.hpp"

#include <gtest/gtest.h>

namespace termkit::widgets {
namespace {

// Builds one-row items named item0, item1 and so on, so offsets and rows correspond one to one.
List numbered(std::size_t n) {
    std::vector<ListItem> items;
    for (std::size_t i = 0; i < n; ++i) items.emplace_back("item" + std::to_string(i));
    return List(std::move(items));
}

// Each case gives a state before drawing and the offset expected after it. For padding at the end,
// item 19 has nothing below it, so the target is capped at 19 and the window is items 15 to 19.
// For the shrunken list, 7 items at offset 4 fill only 3 rows, so the offset is pulled back to 2.
TEST(ListTest, OffsetMovesByTheMinimumToShowTheSelection) {
    struct Case {
        const char* name;
        std::size_t items;
        std::optional<std::size_t> selected;
        std::size_t offset_before;
        std::size_t padding;
        std::size_t offset_after;
    };
    // Five rows of room.
    const std::vector<Case> cases = {
        {"selection visible: no move", 20, 3, 0, 0, 0},
        {"just below: one step", 20, 5, 0, 0, 1},
        {"far below: selection at the bottom", 20, 12, 0, 0, 8},
        {"above: selection at the top", 20, 2, 8, 0, 2},
        {"nothing selected keeps the offset", 20, std::nullopt, 7, 0, 7},
        {"padding keeps one below", 20, 4, 0, 1, 1},
        {"padding keeps one above", 20, 5, 5, 1, 4},
        {"padding at the end", 20, 19, 0, 1, 15},
        {"offset past the end is pulled back", 20, 19, 30, 0, 15},
        {"shrunk list leaves no blank tail", 7, 6, 4, 0, 2},
        {"fresh state at the bottom", 20, 9, 0, 0, 5},
    };
    for (const auto& c : cases) {
        Buffer buf(10, 5);
        ListState state{c.selected, c.offset_before};
        numbered(c.items).scroll_padding(c.padding).render(buf.area(), buf, state);
        EXPECT_EQ(state.offset, c.offset_after) << c.name;
        if (c.selected) {
            std::string expected = "item" + std::to_string(*c.selected);
            bool shown = false;
            // The trailing space keeps "item1" from matching "item12"; the 10-column rows leave
            // room for it after the longest name.
            for (int y = 0; y < 5; ++y) shown |= buf.row_text(y).starts_with(expected + " ");
            EXPECT_TRUE(shown) << c.name;
        }
    }
}

// While something is selected, unselected rows are indented by the symbol's width too.
TEST(ListTest, HighlightCoversTheRowAndTheSymbolColumnAppearsWithASelection) {
    Style yellow = Style{}.with_fg(Color::palette(3));
    std::vector<ListItem> items = {ListItem(Line("one", yellow)), ListItem(Line("two", yellow))};
    List list = List(items).highlight_style(Style{}.with_bg(Color::palette(8)).bold()).highlight_symbol("> ");
    Buffer buf(8, 3);
    ListState state{1, 0};
    list.render(buf.area(), buf, state);
    EXPECT_EQ(buf.row_text(0), "  one   ");
    EXPECT_EQ(buf.row_text(1), "> two   ");
    // Every column is checked, so the highlight must also cover the symbol and the blanks after
    // the text, and must not spill onto the row above.
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(buf.cell(x, 1).pen.bg, Color::palette(8)) << x;
        EXPECT_TRUE(core::has(buf.cell(x, 1).pen.attrs, Attr::Bold)) << x;
        EXPECT_EQ(buf.cell(x, 0).pen.bg, Color{}) << x;
    }
    EXPECT_EQ(buf.cell(2, 1).pen.fg, Color::palette(3));  // the item's colour stays under the highlight

    Buffer plain(8, 3);
    ListState none;
    list.render(plain.area(), plain, none);
    // Without a selection the symbol column vanishes and the text moves back to the left edge.
    EXPECT_EQ(plain.row_text(0), "one     ");
}

// An empty list has no valid index, so the selection is cleared; with three items, index 9 becomes
// 2, the last one. Both corrections must show in the caller's state.
TEST(ListTest, EmptyListClearsTheSelectionAndSelectionIsClamped) {
    Buffer buf(10, 3);
    ListState state{4, 2};
    List({}).render(buf.area(), buf, state);
    EXPECT_FALSE(state.selected);
    ListState past{9, 0};
    numbered(3).render(buf.area(), buf, past);
    EXPECT_EQ(past.selected, 2u);
}

}  // namespace
}  // namespace termkit::widgets
