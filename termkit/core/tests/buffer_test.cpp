/*
 * Pins down how a buffer stores text: which columns a write touches, how styles combine, and what
 * becomes of wide glyphs cut by a write, a limit or a clear. Each test fills a small buffer and
 * compares the row's text, often with single cells as well, since text alone does not show pens or
 * continuation cells.
 */
#include "termkit/core/buffer.hpp"

#include <gtest/gtest.h>

namespace termkit::core {
namespace {

constexpr const char* wide = "\xE4\xB8\xAD";  // 中, two columns

TEST(BufferTest, WritesTextWithStyleAndReadsItBack) {
    Buffer buf(10, 2);
    Style yellow = Style{}.with_fg(Color::palette(3)).bold();
    // The return value is the column after the text: two columns from 2 give 4.
    EXPECT_EQ(buf.set_string(2, 1, "hi", yellow), 4);
    EXPECT_EQ(buf.row_text(1), "  hi      ");
    EXPECT_EQ(buf.cell(2, 1).pen, (Pen{Color::palette(3), Color{}, Attr::Bold}));
    EXPECT_EQ(buf.cell(4, 1).pen, Pen{});
}

TEST(BufferTest, StylesLayerOverWhatIsThere) {
    Buffer buf(4, 1);
    buf.set_style(buf.area(), Style{}.with_bg(Color::palette(8)));
    buf.set_string(0, 0, "ab", Style{}.with_fg(Color::palette(1)));
    EXPECT_EQ(buf.cell(0, 0).pen, (Pen{Color::palette(1), Color::palette(8), Attr::None}));
}

TEST(BufferTest, StopsAtTheLimitAndBlanksAWideGlyphThatDoesNotFit) {
    Buffer buf(6, 1);
    buf.set_string(0, 0, "xxxxxx", {});
    // The limit is an end column, not a length. After "ab" and one glyph the next would need
    // columns 4 and 5, so column 4 is blanked, 5 is returned, and the old x in column 5 survives.
    EXPECT_EQ(buf.set_string(0, 0, std::string("ab") + wide + wide, {}, 5), 5);
    EXPECT_EQ(buf.row_text(0), std::string("ab") + wide + " x");
    EXPECT_EQ(buf.set_string(4, 0, "longer", {}), 6);
    EXPECT_EQ(buf.row_text(0), std::string("ab") + wide + "lo");
}

TEST(BufferTest, OverwritingHalfOfAWideGlyphBlanksTheOtherHalf) {
    struct Case {
        const char* name;
        int x;
        std::string text;
        std::string expected;
    };
    // Start: "a中中b" = a, 中 at 1-2, 中 at 3-4, b.
    const Case cases[] = {
        {"narrow over the lead", 1, "x", "ax 中b"},
        {"narrow over the continuation", 2, "x", "a x中b"},
        {"wide over the continuation", 2, wide, "a 中 b"},
        {"wide over narrow before a wide", 0, wide, "中 中b"},
    };
    for (const auto& c : cases) {
        Buffer buf(6, 1);
        buf.set_string(0, 0, std::string("a") + wide + wide + "b", {});
        buf.set_string(c.x, 0, c.text, {});
        EXPECT_EQ(buf.row_text(0), c.expected) << c.name;
        for (int x = 0; x < 6; ++x) {
            const Cell& cell = buf.cell(x, 0);
            // Checks the pairing in both directions: a lead without its continuation, or the
            // reverse, could go unnoticed in the row's text.
            if (cell.width == 2) {
                EXPECT_TRUE(buf.cell(x + 1, 0).is_continuation()) << c.name << " at " << x;
            }
            if (cell.is_continuation()) {
                EXPECT_EQ(buf.cell(x - 1, 0).width, 2) << c.name << " at " << x;
            }
        }
    }
}

TEST(BufferTest, ControlCharactersNeverReachACell) {
    Buffer buf(20, 1);
    buf.set_string(0, 0, "a\x1b[2Jb", {});
    // ESC is shown as "^[" and takes two columns, so column 3 holds the real bracket from the
    // input; only the substitutes are reversed.
    EXPECT_EQ(buf.row_text(0), "a^[[2Jb             ");
    EXPECT_TRUE(has(buf.cell(1, 0).pen.attrs, Attr::Reverse));  // substitutes look different
    EXPECT_FALSE(has(buf.cell(3, 0).pen.attrs, Attr::Reverse));
    // A single symbol has no room for a caret form, so U+FFFD replaces ESC, the C1 control U+009B
    // and a string of two clusters alike.
    buf.set_symbol(0, 0, "\x1b", {});
    buf.set_symbol(1, 0, "\xC2\x9B", {});
    buf.set_symbol(2, 0, "ab", {});
    EXPECT_EQ(buf.cell(0, 0).symbol, "\xEF\xBF\xBD");
    EXPECT_EQ(buf.cell(1, 0).symbol, "\xEF\xBF\xBD");
    EXPECT_EQ(buf.cell(2, 0).symbol, "\xEF\xBF\xBD");
}

TEST(BufferTest, ClearResetsCellsAndDoesNotLeaveHalfGlyphs) {
    Buffer buf(4, 1);
    buf.set_string(0, 0, std::string(wide) + wide, Style{}.with_bg(Color::palette(4)));
    // Columns 1 and 2 are the inner halves of two neighbouring glyphs. The cleared cells return to
    // the default, while the outer half in column 0 loses its symbol but keeps its background.
    buf.clear({1, 0, 2, 1});
    EXPECT_EQ(buf.row_text(0), "    ");
    EXPECT_EQ(buf.cell(1, 0), Cell{});
    EXPECT_EQ(buf.cell(0, 0).pen.bg, Color::palette(4));
}

}  // namespace
}  // namespace termkit::core
