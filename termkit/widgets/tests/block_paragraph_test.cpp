/*
 * Renders blocks, paragraphs and the clearing widget into small in-memory buffers and compares the
 * resulting text and cell colours. Each buffer is just large enough for its case, so the expected
 * strings show every column, trailing blanks included. Text checks compare whole rows, while style
 * checks pick single cells.
 */
#include <gtest/gtest.h>

#include "termkit/widgets/block.hpp"
#include "termkit/widgets/clear.hpp"
#include "termkit/widgets/paragraph.hpp"

namespace termkit::widgets {
namespace {

// Collects the buffer as one string per row, so a whole screen can be compared at once.
std::vector<std::string> rows(const Buffer& buf) {
    std::vector<std::string> out;
    for (int y = 0; y < buf.height(); ++y) out.push_back(buf.row_text(y));
    return out;
}

// Checks the frame, then how a title's colour combines with the border's.
TEST(BlockTest, PlainBordersTitleAtTheLeftAndBorderStyle) {
    Buffer buf(12, 3);
    Style cyan = Style{}.with_fg(Color::palette(6));
    Block block = Block().borders(Borders::All).border_style(cyan).title("Files");
    block.render(buf.area(), buf);
    EXPECT_EQ(rows(buf), (std::vector<std::string>{"┌Files─────┐", "│          │", "└──────────┘"}));
    EXPECT_EQ(buf.cell(0, 0).pen.fg, Color::palette(6));
    EXPECT_EQ(buf.cell(1, 0).pen.fg, Color::palette(6));  // titles layer over the border's colour
    Buffer own(12, 3);
    // This adds a second title after the first: "Files" fills columns 1 to 5, a border cell
    // follows, and "Mine" starts at column 7. Its explicit default colour must win over the cyan
    // of the border.
    block.title(Line("Mine", Style{}.with_fg(Color{}))).render(own.area(), own);
    EXPECT_EQ(own.cell(7, 0).pen.fg, Color{});
    EXPECT_EQ(block.inner(buf.area()), (Rect{1, 1, 10, 1}));
}

// Covers titles that are too long, contain control characters or share one side.
TEST(BlockTest, TitlesAreCutSanitisedAndPlacedByAlignment) {
    Buffer buf(12, 2);
    Block().borders(Borders::All).title("A very long title").render(buf.area(), buf);
    // Twelve columns less two corners leave ten for the title.
    EXPECT_EQ(buf.row_text(0), "┌A very lon┐");
    Buffer evil(12, 2);
    Block().borders(Borders::All).title("x\x1b[2Jy").render(evil.area(), evil);
    // The escape character appears as two visible columns, so it cannot act on the terminal.
    EXPECT_EQ(evil.row_text(0), "┌x^[[2Jy───┐");
    Buffer aligned(14, 1);
    Block()
        .borders(Borders::Top)
        .title("L")
        .title("R1", Alignment::Right)
        .title("R2", Alignment::Right)
        .render(aligned.area(), aligned);
    // Titles on the right keep the order in which they were added, with one border column between
    // them: 1 + 8 + 5 = 14 columns.
    EXPECT_EQ(aligned.row_text(0), "L────────R1─R2");
    // A title takes the top row even when there are no borders.
    EXPECT_EQ(Block().title("t").inner({0, 0, 5, 5}), (Rect{0, 1, 5, 4}));
    // An area too small for its borders gives an empty inner size, not a negative one.
    EXPECT_EQ(Block().borders(Borders::All).inner({0, 0, 1, 1}), (Rect{1, 1, 0, 0}));
}

// The borders leave 8 columns, so the 12-column first line breaks at its space, and the blank
// input line keeps a row of its own.
TEST(ParagraphTest, WrapsInsideABlockWithStyledSpans) {
    Buffer buf(10, 6);
    Style red = Style{}.with_fg(Color::palette(1));
    Paragraph(Text("restic: boom\n\npress R", red))
        .block(Block().borders(Borders::All))
        .wrap(Wrap{false})
        .render(buf.area(), buf);
    EXPECT_EQ(rows(buf), (std::vector<std::string>{"┌────────┐", "│restic: │", "│boom    │", "│        │", "│press R │",
                                                   "└────────┘"}));
    EXPECT_EQ(buf.cell(1, 1).pen.fg, Color::palette(1));
}

// The label is 12 columns with its padding, so the value starts at column 12. Wrapping is on, yet
// the run of spaces must survive because the line fits, and the label's colour must not leak into
// the value.
TEST(ParagraphTest, LabelsAndValuesKeepTheirOwnStyles) {
    Buffer buf(20, 1);
    Style grey = Style{}.with_fg(Color::palette(7));
    Paragraph(Text(Line({Span("Host:       ", grey), Span("nas")}))).wrap(Wrap{}).render(buf.area(), buf);
    EXPECT_EQ(buf.row_text(0), "Host:       nas     ");
    EXPECT_EQ(buf.cell(0, 0).pen.fg, Color::palette(7));
    EXPECT_EQ(buf.cell(12, 0).pen.fg, Color{});
}

// Each case uses a fresh buffer: cutting at 6 columns, centring at 3 - 1 = 2, and skipping one
// row.
TEST(ParagraphTest, WithoutWrapLinesAreCutAndAlignmentAndScrollApply) {
    Buffer buf(6, 2);
    Paragraph(Text("abcdefgh\nxy")).render(buf.area(), buf);
    EXPECT_EQ(rows(buf), (std::vector<std::string>{"abcdef", "xy    "}));
    Buffer centred(6, 1);
    Paragraph(Text("ab")).alignment(Alignment::Center).render(centred.area(), centred);
    EXPECT_EQ(centred.row_text(0), "  ab  ");
    Buffer scrolled(6, 1);
    Paragraph(Text("one\ntwo")).scroll(1).render(scrolled.area(), scrolled);
    EXPECT_EQ(scrolled.row_text(0), "two   ");
}

TEST(ClearTest, PopupHidesWhatWasDrawnBelow) {
    Buffer buf(6, 3);
    Paragraph(Text("xxxxxx\nxxxxxx\nxxxxxx")).style(Style{}.with_bg(Color::palette(4))).render(buf.area(), buf);
    Clear().render({1, 1, 4, 1}, buf);
    EXPECT_EQ(buf.row_text(1), "x    x");
    // Equality with a default cell proves that the background colour went too, not just the
    // letter.
    EXPECT_EQ(buf.cell(2, 1), core::Cell{});
}

}  // namespace
}  // namespace termkit::widgets
