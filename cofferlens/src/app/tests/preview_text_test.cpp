// How a preview tells binary from text and lays out both, and the overlay it opens.
#include <gtest/gtest.h>

#include <string>

#include "cofferlens/src/app/preview.hpp"
#include "cofferlens/src/app/preview_text.hpp"
#include "termkit/core/text.hpp"

namespace cofferlens::app {
namespace {

// The text of a line without its styles, so that the tests compare characters only.
std::string plain(const termkit::widgets::Line& line) {
    std::string out;
    for (const auto& span : line.spans) out += span.text;
    return out;
}

std::vector<std::string> plain(const std::vector<termkit::widgets::Line>& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines) out.push_back(plain(line));
    return out;
}

// A single NUL decides at once; otherwise the share of bytes that are no text has to be strictly
// above a quarter.
TEST(PreviewText, BinaryIsANulOrMoreThanAQuarterThatIsNoText) {
    struct Case {
        const char* name;
        std::string bytes;
        bool cut;
        bool binary;
    };
    // The literal is split after each escape because a hex escape takes in every hex digit that
    // follows: the a of "ais" and the c of "crite" would otherwise become part of the number.
    std::string latin1_prose =
        "Une phrase en fran\xe7"
        "ais, \xe9"
        "crite en Latin-1, sans octet nul.";
    // "caf\xe9" has 1 bad byte in 4, exactly a quarter, and stays text; 2 in 3 and 4 in 8 are
    // binary. The bytes e6 97 begin a three-byte character: at a cut they are forgiven, in a whole
    // file they are 2 bad bytes in 4. Strings with a NUL are given their length, since building
    // from a plain literal stops at the first NUL.
    const Case cases[] = {
        {"empty", "", false, false},
        {"ASCII with tabs and CRLF", "a\tb\r\nc\f\n", false, false},
        {"UTF-8 text", "こんにちは, ünïcødé\n", false, false},
        {"coloured log with escapes", "\x1b[31merror\x1b[0m\n", false, false},
        {"one NUL among text", std::string("text\0more text", 14), false, true},
        {"UTF-16", std::string("h\0i\0", 4), false, true},
        {"Latin-1 prose", latin1_prose, false, false},
        {"exactly a quarter invalid", "caf\xe9", false, false},
        {"more than a quarter invalid", "\xe9t\xe9", false, true},
        {"controls without NUL", "\x01\x02\x03\x04text", false, true},
        {"a character cut off by the limit", "ab\xe6\x97", true, false},
        {"the same bytes as a whole file", "ab\xe6\x97", false, true},
    };
    for (const auto& c : cases) EXPECT_EQ(looks_binary(c.bytes, c.cut), c.binary) << c.name;
}

TEST(PreviewText, TextLinesAreSanitisedLinesOfTheFile) {
    struct Case {
        const char* name;
        std::string bytes;
        bool cut;
        std::vector<std::string> lines;
    };
    // A line feed ends a line rather than starting another, so "one\ntwo\n" is two lines. The tab
    // after x fills columns 1 to 7, up to the stop at 8. Controls and bad bytes become visible
    // text, so a file's bytes cannot steer the terminal.
    const Case cases[] = {
        {"a final line feed adds no line", "one\ntwo\n", false, {"one", "two"}},
        {"an unterminated last line", "one\ntwo", false, {"one", "two"}},
        {"blank lines stay", "a\n\n\nb\n", false, {"a", "", "", "b"}},
        {"CRLF", "a\r\nb\r\n", false, {"a", "b"}},
        {"a tab to the next stop, an escape made visible", "x\ty\n\x1b[2J\n", false, {"x       y", "^[[2J"}},
        {"a bad byte shown as hex", "caf\xe9\n", false, {"caf\\xE9"}},
        {"a character cut off at the limit is left out", "ab\xe6\x97", true, {"ab"}},
    };
    for (const auto& c : cases) EXPECT_EQ(plain(text_lines(c.bytes, c.cut)), c.lines) << c.name;
}

// A row holds 16 bytes, so 26 bytes make one full row and one of 10, whose offset 000010 is 16 in
// hex. Bytes outside printable ASCII, here 00, 01 and ff, show as dots.
TEST(PreviewText, HexRowsShowOffsetsBytesAndPrintableAscii) {
    std::string bytes("Hello\0\x01\xff world, 0123456789", 26);
    const auto lines = plain(hex_lines(bytes));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "000000  48 65 6c 6c 6f 00 01 ff  20 77 6f 72 6c 64 2c 20  Hello... world, ");
    // The 20 spaces stand for the six missing bytes at 3 columns each, plus the 2 before the text
    // column.
    EXPECT_EQ(lines[1], "000010  30 31 32 33 34 35 36 37  38 39" + std::string(20, ' ') + "0123456789");
    // 6 for the offset, 2, two groups of 23 with 2 between them, 2, and 16 for the text make 74.
    EXPECT_EQ(termkit::core::display_width(lines[0]), 74) << "fits an overlay at 80 columns";
    EXPECT_EQ(lines[1].find("0123"), lines[0].find("Hello")) << "the text column stays in place";
}

TEST(PreviewOverlay, TheTitleSaysWhatIsShown) {
    struct Case {
        const char* name;
        std::optional<std::uint64_t> size;
        restic::DumpedStart dumped;
        std::string title;
        std::string first_line;
    };
    // The title names the file without its directory and gives the full size only beside the part
    // shown when the file was cut. An empty file gets a line of its own, so the overlay is never
    // without lines.
    const Case cases[] = {
        {"a whole text file", 10, {"readme v2\n", false}, "readme.txt · 10 B", "readme v2"},
        {"a cut file",
         1048576,
         {std::string(restic::preview_bytes, 'x'), true},
         "readme.txt · first 256.0 KiB of 1.0 MiB",
         std::string(restic::preview_bytes, 'x')},
        {"binary", 3, {std::string("a\0b", 3), false}, "readme.txt · 3 B · binary, as hex", "000000  61 00 62"},
        {"empty", 0, {"", false}, "readme.txt · 0 B", "empty file"},
    };
    for (const auto& c : cases) {
        const Overlay overlay = preview_overlay("/docs/readme.txt", c.size, c.dumped);
        EXPECT_EQ(overlay.title, c.title) << c.name;
        ASSERT_FALSE(overlay.lines.empty()) << c.name;
        // Only the start is compared, because a hex row goes on with padding and its text column.
        EXPECT_EQ(plain(overlay.lines.front()).substr(0, c.first_line.size()), c.first_line) << c.name;
        // The closing note has to appear exactly when the dump was cut, so both directions are
        // checked.
        EXPECT_EQ(plain(overlay.lines.back()).starts_with("… cut here"), c.dumped.cut) << c.name;
    }
}

// The name holds ESC ] 0 ; text BEL, the sequence that sets a terminal's window title; none of its
// control characters may reach the overlay's title.
TEST(PreviewOverlay, ANameWithControlsIsShownSafely) {
    const Overlay overlay = preview_overlay("/x/evil\x1b]0;owned\a.txt", 4, {"text", false});
    EXPECT_TRUE(termkit::core::is_clean(overlay.title)) << overlay.title;
}

}  // namespace
}  // namespace cofferlens::app
