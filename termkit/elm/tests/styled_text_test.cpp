/*
 * Checks the text produced by render, the join functions, StyledText itself and wrapLine, mostly
 * through tables of input and expected rows. rows() reduces a result to its visible text,
 * styleAt() finds the style of one cell, and expectRectangular() checks that the lines are equally
 * wide; together they keep the tests independent of how a line is split into spans. The wrapLine
 * test is the exception and compares spans directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "termkit/elm/join.hpp"
#include "termkit/elm/style.hpp"
#include "termkit/elm/styled_text.hpp"
#include "termkit/elm/wrap.hpp"

namespace termkit::elm {
namespace {

std::vector<std::string> rows(const StyledText& text) {
    std::vector<std::string> out;
    for (const auto& line : text.lines()) {
        std::string row;
        for (const auto& span : line) row += span.text;
        out.push_back(row);
    }
    return out;
}

// The style of the cell at column `x` of line `y`.
SpanStyle styleAt(const StyledText& text, int y, int x) {
    for (const auto& span : text.lines().at(static_cast<std::size_t>(y))) {
        // Skips whole spans by width: with spans of 2 and 3 columns, x = 3 passes the first,
        // becomes 1 and falls in the second.
        if (x < span.width) return span.style;
        x -= span.width;
    }
    // A column past the line's end fails the test and gives a default style; a line out of range
    // makes at() throw instead.
    ADD_FAILURE() << "no cell at " << x << "," << y;
    return {};
}

// Every line of a rendered block must be exactly as wide as the block.
void expectRectangular(const StyledText& text) {
    for (const auto& line : text.lines()) EXPECT_EQ(lineWidth(line), text.width()) << text.plain();
}

struct WrapCase {
    std::string name;
    std::string text;
    Style style;
    std::vector<std::string> expected;
};

// The width left for text is the block width less the horizontal padding: width(7) with one column
// on either side leaves 5, and so does width(8) with 2 and 1, so both wrap "hello world" the same
// way. In five columns two wide characters take four and the fifth is filled, so seven of them
// need four lines.
TEST(ElmRender, WrapsAtSpacesThenInsideWordsAndPadsToWidth) {
    const std::vector<WrapCase> cases = {
        {"breaks at the space", "hello world", Style().width(5), {"hello", "world"}},
        {"fits exactly", "hello world", Style().width(11), {"hello world"}},
        {"padded to the width", "hello world", Style().width(14), {"hello world   "}},
        {"two words on the first line", "one two three", Style().width(7), {"one two", "three  "}},
        {"long word split", "abcdefghij", Style().width(4), {"abcd", "efgh", "ij  "}},
        // A word too long for the line starts a line of its own before it is split.
        {"long word starts its own line", "ab cdefghij", Style().width(5), {"ab   ", "cdefg", "hij  "}},
        // Spaces at a break are dropped, runs inside a line and the first indentation are kept.
        {"spaces at a break dropped", "abc   def", Style().width(5), {"abc  ", "def  "}},
        {"runs of spaces kept", "a  b", Style().width(10), {"a  b      "}},
        {"first indentation kept", "  indented text", Style().width(10), {"  indented", "text      "}},
        {"line breaks kept", "aaa bbb\nc", Style().width(5), {"aaa  ", "bbb  ", "c    "}},
        // Lines that fit are left alone, trailing spaces included.
        {"fitting lines left alone", "ab  \nlonger line", Style().width(6), {"ab    ", "longer", "line  "}},
        // Wide characters are never split and lines stay exactly the width.
        {"wide characters never split", "日本語テキスト", Style().width(5), {"日本 ", "語テ ", "キス ", "ト   "}},
        // A wide character in one column would be wider than the line: "…" takes its place.
        {"wide character in one column", "a日b", Style().width(1), {"a", "…", "b"}},
        // The wrap width excludes the horizontal padding, the block width includes it.
        {"padding inside the width", "hello world", Style().padding(0, 1).width(7), {" hello ", " world "}},
        {"padding on both sides", "hello world", Style().padding(0, 2, 0, 1).width(8), {" hello  ", " world  "}},
        // Zero or negative width: no width, as wide as the widest line.
        {"negative width", "abc def\nx", Style().width(-3), {"abc def", "x      "}},
        {"zero width", "abc def\nx", Style().width(0), {"abc def", "x      "}},
        {"empty text", "", Style().width(3), {"   "}},
    };
    for (const auto& c : cases) {
        const StyledText out = render(c.style, c.text);
        EXPECT_EQ(rows(out), c.expected) << c.name;
        expectRectangular(out);
    }
}

TEST(ElmRender, WrappedSpansKeepTheirStyles) {
    // The word is six columns and the limit five, so after "ab " it moves to a line of its own and
    // splits into 5 and 1. The second style must follow both parts.
    const StyledText text = render(Style().foreground(1), "ab ") + render(Style().foreground(2), "cdefgh");
    const StyledText out = render(Style().width(5), text);
    EXPECT_EQ(rows(out), (std::vector<std::string>{"ab   ", "cdefg", "h    "}));
    EXPECT_EQ(styleAt(out, 0, 1).fg, std::optional<std::uint8_t>(1));
    EXPECT_EQ(styleAt(out, 1, 0).fg, std::optional<std::uint8_t>(2));
    EXPECT_EQ(styleAt(out, 2, 0).fg, std::optional<std::uint8_t>(2));
    EXPECT_EQ(styleAt(out, 2, 1).fg, std::nullopt);
}

TEST(ElmRender, PaddingTakesTheBackgroundAndTextTakesBoldAndForeground) {
    const Style tab = Style().bold().foreground(16).background(40).padding(0, 1);
    const StyledText label = render(tab, "[1] LIVE");
    EXPECT_EQ(rows(label), std::vector<std::string>{" [1] LIVE "});
    EXPECT_EQ(width(label), 10);
    const SpanStyle padding{false, std::nullopt, 40};
    const SpanStyle text{true, 16, 40};
    EXPECT_EQ(styleAt(label, 0, 0), padding);
    EXPECT_EQ(styleAt(label, 0, 1), text);
    // The label has eight columns, so text is 1 to 8 and the right padding is 9.
    EXPECT_EQ(styleAt(label, 0, 8), text);
    EXPECT_EQ(styleAt(label, 0, 9), padding);

    // Padding of 2 on either side leaves four of the eight columns for text, and one blank row
    // goes above and below: four rows in total.
    const StyledText box = render(Style().background(7).padding(1, 2).width(8), "ab\nc");
    EXPECT_EQ(rows(box), (std::vector<std::string>{"        ", "  ab    ", "  c     ", "        "}));
    for (int y = 0; y < box.height(); ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(styleAt(box, y, x).bg, std::optional<std::uint8_t>(7));
    EXPECT_EQ(styleAt(box, 1, 5).fg, std::nullopt);
}

// The outer style gives bold to both spans, but its foreground just to " ok", which has none;
// "err" keeps 160.
TEST(ElmRender, SpansKeepTheirOwnColoursInsideAColouredBlock) {
    const StyledText inner = render(Style().foreground(160), "err") + StyledText(" ok");
    const StyledText out = render(Style().bold().foreground(40), inner);
    EXPECT_EQ(styleAt(out, 0, 0), (SpanStyle{true, 160, std::nullopt}));
    EXPECT_EQ(styleAt(out, 0, 4), (SpanStyle{true, 40, std::nullopt}));
}

struct BorderCase {
    std::string name;
    std::string text;
    Style style;
    std::vector<std::string> expected;
};

// Sides are listed as top, right, bottom, left, so {false, false, true, false} is a rule
// underneath. A border adds to the width: width(3) with both sides gives five columns. A corner is
// drawn where its two sides meet, so top and left alone has ┌ but no right corner, and the bottom
// rule has none. Empty text still has one line, hence three rows.
TEST(ElmRender, DrawsTheNamedBorderSidesOutsideTheBlock) {
    const BorderGlyphs dbl = doubleBorderGlyphs();
    const BorderGlyphs sgl = singleBorderGlyphs();
    const std::vector<BorderCase> cases = {
        {"panel", "ab\ncde", Style().border(dbl).padding(0, 1), {"╔═════╗", "║ ab  ║", "║ cde ║", "╚═════╝"}},
        {"rule under text", "abc", Style().border(sgl, {false, false, true, false}).width(6), {"abc   ", "──────"}},
        {"rule under wrapped text",
         "abc def",
         Style().border(dbl, {false, false, true, false}).width(4),
         {"abc ", "def ", "════"}},
        {"width narrower than a word",
         "abcdefg",
         Style().border(sgl).width(3),
         {"┌───┐", "│abc│", "│def│", "│g  │", "└───┘"}},
        {"top and left only", "ab", Style().border(sgl, {true, false, false, true}), {"┌──", "│ab"}},
        {"empty text", "", Style().border(sgl), {"┌┐", "││", "└┘"}},
        {"wide text", "日本", Style().border(sgl).padding(0, 1), {"┌──────┐", "│ 日本 │", "└──────┘"}},
    };
    for (const auto& c : cases) {
        const StyledText out = render(c.style, c.text);
        EXPECT_EQ(rows(out), c.expected) << c.name;
        expectRectangular(out);
    }
}

TEST(ElmRender, BorderTakesTheBorderColourOnly) {
    // The block is 3 by 3 cells with "x" in the middle, so (1, 1) is the text and the other cells
    // tested are border.
    const StyledText out = render(Style().border(doubleBorderGlyphs()).borderForeground(28).foreground(40), "x");
    const SpanStyle border{false, 28, std::nullopt};
    EXPECT_EQ(styleAt(out, 0, 0), border);
    EXPECT_EQ(styleAt(out, 1, 0), border);
    EXPECT_EQ(styleAt(out, 1, 1), (SpanStyle{false, 40, std::nullopt}));
    EXPECT_EQ(styleAt(out, 2, 2), border);
}

struct JoinCase {
    std::string name;
    std::vector<std::string> blocks;
    bool horizontal;
    std::vector<std::string> expected;
};

// A side-by-side result is as wide as the blocks' widths together and as tall as the tallest:
// widths 1 and 4 give 5 columns. Shorter lines are filled to their own block's width first, so in
// the ragged case "a" grows to three columns and "|" lands in column 3.
TEST(ElmJoin, AlignsAtTopOrLeftAndPadsShorterBlocks) {
    const std::vector<JoinCase> cases = {
        {"taller first", {"a\nb\nc", "xx\nyyyy"}, true, {"axx  ", "byyyy", "c    "}},
        {"taller last", {"xx", "1\n2\n3"}, true, {"xx1", "  2", "  3"}},
        {"ragged lines inside a block", {"a\nbbb", "|"}, true, {"a  |", "bbb "}},
        {"three blocks", {"a", "bb\nbb", "c"}, true, {"abbc", " bb "}},
        {"vertical, wider below", {"ab", "cdef\ng"}, false, {"ab  ", "cdef", "g   "}},
        {"vertical, wider above", {"abcd", "e"}, false, {"abcd", "e   "}},
    };
    for (const auto& c : cases) {
        std::vector<StyledText> blocks;
        for (const auto& b : c.blocks) blocks.emplace_back(b);
        const StyledText out = c.horizontal ? joinHorizontal(blocks) : joinVertical(blocks);
        EXPECT_EQ(rows(out), c.expected) << c.name;
        expectRectangular(out);
    }
}

TEST(ElmJoin, BlankFillIsUnstyledAndBlockStylesStay) {
    const StyledText left = render(Style().background(40).padding(0, 1), "a\nbcd");
    const StyledText right = render(Style().foreground(160), "x\ny\nz");
    // render has filled the left block to five columns with its background, but that block has no
    // third row, so joinHorizontal adds five plain blanks there.
    const StyledText out = joinHorizontal({left, right});
    EXPECT_EQ(rows(out), (std::vector<std::string>{" a   x", " bcd y", "     z"}));
    EXPECT_EQ(styleAt(out, 0, 2).bg, std::optional<std::uint8_t>(40));
    EXPECT_EQ(styleAt(out, 2, 0), SpanStyle{});
    EXPECT_EQ(styleAt(out, 2, 5).fg, std::optional<std::uint8_t>(160));
}

TEST(ElmStyledText, WidthCountsColumnsNotBytesOrStyles) {
    // é is two bytes but one column, so six bytes measure 5.
    EXPECT_EQ(width(render(Style().bold().foreground(46), "héllo")), 5);
    EXPECT_EQ(width(StyledText("日本\nabc")), 4);
    EXPECT_EQ(width(StyledText("a\nlonger")), 6);
    EXPECT_EQ(width(StyledText()), 0);
    const StyledText joined = render(Style().bold(), "ab\nc") + StyledText("def\ng");
    // The rendered block pads "c" to its own width before "def" continues that line.
    EXPECT_EQ(rows(joined), (std::vector<std::string>{"ab", "c def", "g"}));
    EXPECT_EQ(width(joined), 5);
    StyledText twice("ab\nc");
    // The operand is the text itself: the old first line "ab" must continue "c" and the old "c"
    // must follow, as if a copy were appended.
    twice += twice;
    EXPECT_EQ(rows(twice), (std::vector<std::string>{"ab", "cab", "c"}));
}

TEST(ElmStyledText, OutsideTextIsSanitisedWhenASpanIsMade) {
    // CR is not a line break here, so the text stays one line.
    const StyledText text("a\x1b[31mb\x07\r");
    for (const auto& line : text.lines())
        for (const auto& span : line)
            for (unsigned char c : span.text) EXPECT_FALSE(c < 0x20 || c == 0x7f) << int(c);
    EXPECT_EQ(text.height(), 1);
    // Holds because what is left is ASCII, one byte to a column.
    EXPECT_EQ(width(text), static_cast<int>(text.plain().size()));
    EXPECT_NE(text.plain().find("[31m"), std::string::npos);
    // The stand-in for ESC is marked so it differs from a name that really contains "^[".
    EXPECT_TRUE(styleAt(text, 0, 1).reverse);
    EXPECT_FALSE(styleAt(text, 0, 0).reverse);

    const StyledText field = StyledText::singleLine("GET /a\nb");
    EXPECT_EQ(field.height(), 1);
    EXPECT_EQ(field.plain(), "GET /a^Jb");
    EXPECT_EQ(StyledText("two\nlines").height(), 2);
}

// The wrapper breaks between words and keeps each cluster's style: neighbours of one style are
// one span, and a glyph wider than the limit is an ellipsis in the glyph's style.
TEST(WrapLine, KeepsStylesAcrossBreaks) {
    const SpanStyle plain{};
    const SpanStyle bold{.bold = true};
    // Spans built by hand must state their width: the last glyph is three bytes and two columns,
    // so "ef" plus it is 4.
    const Line line = {{"ab cd ", plain, 6}, {"ef\xE4\xB8\xAD", bold, 4}};
    struct Case {
        const char* name;
        int limit;
        std::vector<std::vector<std::pair<std::string, bool>>> lines;  // text and bold of each span
    };
    // A space at a break disappears, so limit 5 holds "ab cd" exactly. At 3, "ef" and the glyph
    // need 4 columns and are parted without a space; at 1 the glyph fits nowhere and becomes "…".
    const std::vector<Case> cases = {
        {"two words a line", 5, {{{"ab cd", false}}, {{"ef\xE4\xB8\xAD", true}}}},
        {"a word a line", 3, {{{"ab", false}}, {{"cd", false}}, {{"ef", true}}, {{"\xE4\xB8\xAD", true}}}},
        {"one column",
         1,
         {{{"a", false}}, {{"b", false}}, {{"c", false}}, {{"d", false}}, {{"e", true}}, {{"f", true}}, {{"…", true}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto wrapped = wrapLine(line, c.limit);
        ASSERT_EQ(wrapped.size(), c.lines.size());
        for (std::size_t y = 0; y < wrapped.size(); ++y) {
            // The span count matters: "ab cd" must come back as one span, not one per word or
            // cluster.
            ASSERT_EQ(wrapped[y].size(), c.lines[y].size()) << "line " << y;
            int width = 0;
            for (std::size_t i = 0; i < wrapped[y].size(); ++i) {
                EXPECT_EQ(wrapped[y][i].text, c.lines[y][i].first);
                EXPECT_EQ(wrapped[y][i].style.bold, c.lines[y][i].second);
                width += wrapped[y][i].width;
            }
            // A limit, not an exact width: wrapLine adds no fill, so "ab" stays 2 columns at limit
            // 3.
            EXPECT_LE(width, c.limit);
        }
    }
}

}  // namespace
}  // namespace termkit::elm
