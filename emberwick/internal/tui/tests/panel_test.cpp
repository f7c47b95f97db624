/*
 * Checks how text is cut and padded to a fixed block and how a bordered panel is put together
 * around such blocks. Widths are counted in terminal columns, so wide letters, emoji and combining
 * marks are where a count of bytes or characters would go wrong. The expected strings are complete
 * rows, which makes a border that is one column off show up at once.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "emberwick/internal/tui/panel.hpp"
#include "emberwick/internal/tui/styles.hpp"
#include "emberwick/internal/tui/tests/dashboard_fixture.hpp"

namespace emberwick::tui {
namespace {

using termkit::elm::StyledText;
using namespace testing;

TEST(FitBlock, CutsByColumnsNeverInsideACharacter) {
    struct Case {
        std::string name, text;
        int columns;
        std::string shown;
    };
    // The ellipsis takes one of the columns. In 5 columns two wide letters and the ellipsis fit
    // exactly; in 4 the second letter would need columns 3 and 4, so it is dropped and a blank
    // fills the end. A combining mark has no width of its own and must not be parted from its
    // letter.
    const std::vector<Case> cases = {
        {"fits", "abc", 3, "abc"},
        {"padded", "ab", 4, "ab  "},
        {"cut ascii", "abcdef", 4, "abc…"},
        {"two-byte letters count one column", "éééé", 3, "éé…"},
        {"wide letter that fits", "例え例え", 5, "例え…"},
        {"wide letter that would straddle the end", "例え例え", 4, "例… "},
        {"emoji", "🙂🙂🙂", 4, "🙂… "},
        {"combining mark stays with its letter", "e\u0301e\u0301e\u0301", 2, "e\u0301…"},
        {"one column", "abc", 1, "…"},
    };
    for (const auto& c : cases) {
        const auto block = fitBlock(StyledText::singleLine(c.text), c.columns, 1);
        EXPECT_EQ(block.plain(), c.shown) << c.name;
        EXPECT_EQ(block.width(), c.columns) << c.name;
    }
}

TEST(FitBlock, CutsAcrossSpansAndKeepsTheirStyles) {
    const termkit::elm::SpanStyle red{.bold = false, .fg = 160, .bg = std::nullopt, .reverse = false};
    const auto line = StyledText("label: ") + StyledText("value-that-is-long", red);
    // The label takes 7 of the 12 columns, so the cut falls in the second span after 4 letters.
    // The ellipsis belongs to that span and keeps its colour. The missing two rows are filled with
    // blanks.
    const auto block = fitBlock(line, 12, 3);
    EXPECT_EQ(plainLines(block),
              (std::vector<std::string>{"label: valu…", std::string(12, ' '), std::string(12, ' ')}));
    EXPECT_EQ(fgOf(block, "valu…"), 160);
}

TEST(Panel, ExactSizeWithTitleAndNoteInTheBorder) {
    // Borders and padding take 4 of the 16 columns, leaving 12 for text: 11 characters and the
    // ellipsis. Two content rows leave one blank row in a height of 5.
    const auto box = panel("TITLE", {StyledText("a line longer than the panel"), StyledText("b")}, {16, 5}, "1–2");
    EXPECT_EQ(plainLines(box), (std::vector<std::string>{
                                   "╔ TITLE ══ 1–2 ╗",
                                   "║ a line long… ║",
                                   "║ b            ║",
                                   "║              ║",
                                   "╚══════════════╝",
                               }));
    // Too narrow for the note: the title keeps the room, cut like any text.
    EXPECT_EQ(plainLines(panel("A LONG TITLE", {}, {12, 2}, "note")).front(), "╔ A LONG … ╗");
    // A status sits in the bottom border, in the warning colour, cut to what the border holds.
    const auto busy = panel("T", {}, {16, 3}, {}, "reloading");
    EXPECT_EQ(plainLines(busy).back(), "╚ reloading ═══╝");
    EXPECT_EQ(fgOf(busy, "reloading"), colorWarn);
    // The corners and their blanks leave 6 of 10 columns for the status.
    EXPECT_EQ(plainLines(panel("T", {}, {10, 2}, {}, "reloading 3 of 9")).back(), "╚ reloa… ╝");
    // Without a size the panel is as large as its content.
    EXPECT_EQ(plainLines(panel("T", {StyledText("wide line")})),
              (std::vector<std::string>{"╔ T ════════╗", "║ wide line ║", "╚═══════════╝"}));
}

}  // namespace
}  // namespace emberwick::tui
