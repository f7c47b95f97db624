/*
 * Checks the bytes the Encoder writes for a frame, mostly by playing them into a ScreenModel,
 * which acts as the terminal, and comparing its screen with the frame. An Encoder remembers the
 * frame and cursor it sent last, so the order of encode calls matters: the first draws everything
 * and later ones send only differences. Other tests compare exact bytes, where the least possible
 * output is the point, or search them for control characters that came from cell text.
 */
#include "termkit/core/encoder.hpp"

#include <gtest/gtest.h>

#include <random>

#include "termkit/core/screen_model.hpp"

namespace termkit::core {
namespace {

// What a terminal shows: symbols, widths and pens (the uncertain-width flag is ours alone).
void expect_same_screen(const Buffer& shown, const Buffer& wanted, const std::string& context) {
    // A failed ASSERT returns from this helper only, and the calling test goes on. The context
    // string tells which round or case the failure belongs to.
    ASSERT_EQ(shown.size(), wanted.size()) << context;
    for (int y = 0; y < wanted.height(); ++y)
        for (int x = 0; x < wanted.width(); ++x) {
            const Cell& a = shown.cell(x, y);
            const Cell& b = wanted.cell(x, y);
            // The second half of a wide character has no content of its own to compare; its symbol
            // and pen are checked at the cell to its left.
            if (b.is_continuation()) {
                ASSERT_TRUE(a.is_continuation()) << context << " at " << x << "," << y;
                continue;
            }
            ASSERT_EQ(a.symbol, b.symbol) << context << " at " << x << "," << y;
            ASSERT_EQ(a.width, b.width) << context << " at " << x << "," << y;
            ASSERT_EQ(a.pen, b.pen) << context << " at " << x << "," << y;
        }
}

Buffer random_frame(std::mt19937& rng, int width, int height) {
    // Mixes narrow, wide, combining, braille and line-drawing symbols, so that wide characters
    // also get half overwritten by the next cell.
    static const char* symbols[] = {
        "a", "b", " ", "-", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "e\xCC\x81", "\xE2\xA0\x8B", "\xE2\x94\x80"};
    static const Color colors[] = {Color{}, Color::palette(1), Color::palette(8), Color::palette(12),
                                   Color::palette(200)};
    Buffer buf(width, height);
    std::uniform_int_distribution<int> pick(0, 99);
    int mode = pick(rng) % 3;  // 0: noisy, 1: mostly blank, 2: solid rows
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Leaves about 85 of 100 cells untouched, which gives long blank runs.
            if (mode == 1 && pick(rng) < 85) continue;
            // About 60 of 100 cells get no attributes; for the others a value such as 40 gives 40
            // * 7 % 256, or 24, an arbitrary mix of attribute bits.
            Style style{colors[pick(rng) % 5], colors[pick(rng) % 5],
                        static_cast<Attr>(pick(rng) < 60 ? 0 : pick(rng) * 7 % 256), Attr::None};
            // Names every attribute that is not set as one to remove, so the style states the
            // whole set and nothing is left open.
            style.remove = ~style.attrs;
            const char* sym = mode == 2 ? symbols[y % 4] : symbols[pick(rng) % 9];
            buf.set_symbol(x, y, sym, style);
        }
    return buf;
}

TEST(EncoderTest, RandomFramePairsReproduceTheSecondFrame) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 300; ++round) {
        int width = 1 + static_cast<int>(rng() % 30), height = 1 + static_cast<int>(rng() % 8);
        Buffer a = random_frame(rng, width, height);
        // One time in four both frames start out equal, and the next line may then change a single
        // cell, so empty and tiny differences are tested beside full redraws.
        Buffer b = rng() % 4 == 0 ? a : random_frame(rng, width, height);
        if (rng() % 3 == 0) b.set_symbol(static_cast<int>(rng() % width), 0, "x", {});
        ScreenModel screen(width, height);
        Encoder encoder;
        std::string bytes;
        encoder.encode(a, std::nullopt, bytes);
        std::optional<Position> cursor;
        if (rng() % 2) cursor = Position{static_cast<int>(rng() % width), static_cast<int>(rng() % height)};
        // Appends to the bytes of the first frame. The model needs both, since the second part
        // holds only changes and makes no sense on an empty screen.
        encoder.encode(b, cursor, bytes);
        // Feed in two arbitrary pieces: sequences split across writes must still be understood.
        std::size_t cut = rng() % (bytes.size() + 1);
        screen.feed(std::string_view(bytes).substr(0, cut));
        screen.feed(std::string_view(bytes).substr(cut));
        std::string context = "round " + std::to_string(round);
        expect_same_screen(screen.screen(), b, context);
        EXPECT_EQ(screen.unknown_sequences(), 0) << context;
        EXPECT_EQ(screen.cursor_visible(), cursor.has_value()) << context;
        if (cursor) {
            EXPECT_EQ(screen.cursor(), *cursor) << context;
        }
    }
}

TEST(EncoderTest, UnchangedFrameWritesNothingAndSpinnerIsSmall) {
    Buffer frame(200, 50);
    for (int y = 0; y < 50; ++y)
        frame.set_string(0, y, std::string(200, static_cast<char>('a' + y % 26)),
                         Style{}.with_fg(Color::palette(static_cast<std::uint8_t>(y % 16))));
    Encoder encoder;
    std::string first;
    encoder.encode(frame, std::nullopt, first);
    std::string again;
    encoder.encode(frame, std::nullopt, again);
    EXPECT_EQ(again, "");
    // Changes one cell of 10,000. The update has to carry a cursor move, a colour and the symbol,
    // and 64 bytes leave room for that but not for a redrawn row.
    frame.set_string(100, 25, "\xE2\xA0\x99", Style{}.with_fg(Color::palette(3)));
    std::string spinner;
    encoder.encode(frame, std::nullopt, spinner);
    EXPECT_LE(spinner.size(), 64u) << spinner;
    ScreenModel screen(200, 50);
    screen.feed(first + spinner);
    expect_same_screen(screen.screen(), frame, "spinner");
}

TEST(EncoderTest, PenChangesAreMinimal) {
    struct Case {
        const char* name;
        Style first, second;
        std::string sgr;  // the SGR written between the two cells
    };
    // SGR 22 switches off bold and dim together, so dropping only bold takes 22 and then 2 to
    // bring dim back. When nothing remains set, the short reset replaces a list of separate off
    // codes.
    const Case cases[] = {
        {"colour added", Style{}.bold(), Style{}.bold().with_fg(Color::palette(1)), "\x1b[31m"},
        {"bold off keeps dim", Style{}.bold().with(Attr::Dim).with_fg(Color::palette(200)),
         Style{}.with(Attr::Dim).with_fg(Color::palette(200)), "\x1b[22;2m"},
        {"underline off", Style{}.with(Attr::Underline).with_fg(Color::palette(9)), Style{}.with_fg(Color::palette(9)),
         "\x1b[24m"},
        {"background changed", Style{}.with_bg(Color::palette(100)), Style{}.with_bg(Color::palette(4)), "\x1b[44m"},
        {"everything off is a reset", Style{}.bold().with(Attr::Italic).with(Attr::Reverse).with_fg(Color::palette(3)),
         Style{}, "\x1b[m"},
    };
    for (const auto& c : cases) {
        Buffer frame(2, 1);
        frame.set_symbol(0, 0, "a", c.first);
        frame.set_symbol(1, 0, "b", c.second);
        Encoder encoder(false);
        std::string bytes;
        encoder.encode(frame, std::nullopt, bytes);
        auto a = bytes.find('a'), b = bytes.find('b');
        ASSERT_NE(b, std::string::npos);
        // Takes what lies strictly between the two letters: with a at 10 and b at 16 that is 5
        // bytes from 11, the length of one colour change. The two pens differ while the cells are
        // neighbours, so no cursor move is mixed in.
        EXPECT_EQ(bytes.substr(a + 1, b - a - 1), c.sgr) << c.name;
    }
}

// Hostile outside text written into cells: the bytes sent to the terminal hold no control
// character outside the sequences the encoder itself writes.
TEST(EncoderTest, OutsideTextCannotInjectControlBytes) {
    // The literals are split where a hex digit follows an escape, as in \x9b and 31m. The last one
    // states its length because the NUL would otherwise end it.
    const std::string hostile[] = {"\x1b[2J\x1b]0;pwned\x07",
                                   "a\x9b"
                                   "31m",
                                   "\xC2\x9B"
                                   "2J",
                                   "\r\n\x08\x7f",
                                   "x\xE2\x80\xAEy",
                                   "\xFF\xFE\x1b",
                                   "\x1bP+q\x1b\\",
                                   std::string("n\0ul", 4)};
    Buffer frame(40, 8);
    int y = 0;
    for (const auto& text : hostile) frame.set_string(0, y++, text, {});
    // Single symbols take another way into the buffer than strings, so a control character is
    // tried there too.
    frame.set_symbol(30, 0, "\x1b", {});
    frame.set_symbol(31, 0, "\xC2\x9B", {});
    Encoder encoder;
    std::string bytes;
    encoder.encode(frame, Position{1, 1}, bytes);
    // Remove the encoder's own CSI sequences; what is left is cell text.
    std::string text;
    // Skips from ESC [ to the final byte, which lies between 40 and 7E. An ESC followed by
    // anything else stays in the text and fails the check below. An ESC [ that came from a cell
    // would be dropped here as well; the search for its visible form at the end covers that case.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            i += 2;
            while (i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7E)) ++i;
            continue;
        }
        text += bytes[i];
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Without the cast, bytes from 80 on are negative where char is signed and would count as
        // controls.
        auto c = static_cast<unsigned char>(text[i]);
        EXPECT_TRUE(c >= 0x20 && c != 0x7F) << "control byte " << int(c) << " in " << text;
        // In UTF-8 the C1 controls are C2 followed by 80 to 9F; a higher second byte is an
        // ordinary character.
        if (c == 0xC2 && i + 1 < text.size()) {
            auto next = static_cast<unsigned char>(text[i + 1]);
            EXPECT_FALSE(next >= 0x80 && next < 0xA0) << "C1 control in " << text;
        }
    }
    // The controls must be shown and not just removed: ESC as ^[, BEL as ^G and the direction
    // override as its code point.
    EXPECT_NE(text.find("^[[2J^[]0;pwned^G"), std::string::npos) << text;
    EXPECT_NE(text.find("<U+202E>"), std::string::npos) << text;
}

// Neighbouring cells whose glyphs would merge into one cluster if sent back to back: each
// must still land in its own cell, whether drawn afresh or passed over between two changes.
TEST(EncoderTest, GlyphsThatWouldMergeStayInTheirCells) {
    struct Pair {
        const char* name;
        const char* left;
        const char* right;
    };
    const Pair pairs[] = {
        {"regional indicators", "\xF0\x9F\x87\xA9", "\xF0\x9F\x87\xAA"},
        {"joiner then emoji", "\xF0\x9F\x91\xA9\xE2\x80\x8D", "\xF0\x9F\x92\xBB"},
        {"hangul leading then vowel jamo", "\xE1\x84\x80", "\xE1\x85\xA1"},
    };
    for (const auto& p : pairs) {
        Buffer first(8, 1);
        first.set_symbol(0, 0, "x", {});
        first.set_symbol(1, 0, p.left, {});
        // The column after the left glyph depends on its width: a glyph two cells wide at column 1
        // puts the right one at 3.
        int right_x = 1 + first.cell(1, 0).width;
        first.set_symbol(right_x, 0, p.right, {});
        first.set_symbol(right_x + first.cell(right_x, 0).width, 0, "y", {});
        Buffer second = first;  // changes on both sides of the pair
        second.set_symbol(0, 0, "X", {});
        second.set_symbol(right_x + second.cell(right_x, 0).width, 0, "Y", {});
        ScreenModel screen(8, 1);
        Encoder encoder(false);
        std::string bytes;
        encoder.encode(first, std::nullopt, bytes);
        screen.feed(bytes);
        expect_same_screen(screen.screen(), first, std::string(p.name) + ", first frame");
        // The model has already taken in the first frame, so only the second frame's changes may
        // be fed next.
        bytes.clear();
        encoder.encode(second, std::nullopt, bytes);
        screen.feed(bytes);
        expect_same_screen(screen.screen(), second, std::string(p.name) + ", second frame");
    }
}

TEST(EncoderTest, ResizeRedrawsEverythingAndCursorIsStatedOnlyOnChange) {
    Encoder encoder(false);
    Buffer small(4, 2), big(6, 3);
    std::string bytes;
    encoder.encode(small, Position{1, 1}, bytes);
    EXPECT_NE(bytes.find("\x1b[2J"), std::string::npos);
    // Position 1,1 counts from 0 and is sent as 2;2. The cursor is moved before it is shown, so it
    // doesn't flash at its old place.
    EXPECT_NE(bytes.find("\x1b[2;2H\x1b[?25h"), std::string::npos);
    bytes.clear();
    encoder.encode(small, Position{1, 1}, bytes);
    EXPECT_EQ(bytes, "");
    encoder.encode(small, std::nullopt, bytes);
    EXPECT_EQ(bytes, "\x1b[?25l");
    bytes.clear();
    encoder.encode(big, std::nullopt, bytes);
    // A new size makes the old screen useless, so the encoder clears it. The pen is reset first
    // because many terminals erase with the current background colour. Blank cells need no bytes
    // after that, and the cursor is already hidden, so nothing is said about it.
    EXPECT_EQ(bytes, "\x1b[0m\x1b[H\x1b[2J");
}

}  // namespace
}  // namespace termkit::core
