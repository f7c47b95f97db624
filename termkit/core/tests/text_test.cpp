/*
 * Checks how text is split into grapheme clusters and measured in columns, and how control
 * characters and broken UTF-8 are turned into visible text. Tables of inputs go through graphemes
 * and display_width, then through sanitize; sanitize_runs is checked for telling substitutes from
 * ordinary text. Inputs are written as raw UTF-8 bytes, so the exact code points are fixed.
 */
#include "termkit/core/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace termkit::core {
namespace {

struct WidthCase {
    const char* name;
    std::string text;
    int clusters;
    int width;
};

TEST(TextTest, ClusterWidthsMatchWhatTerminalsAdvance) {
    // A hex escape swallows any hex digits after it, so the "b" after \xFF needs its own literal.
    // The invalid byte counts as one cluster of one column, giving 3 and 3. A cluster may also
    // take no column, as the zero width space does.
    const std::vector<WidthCase> cases = {
        {"ascii", "abc", 3, 3},
        {"cjk", "\xE4\xB8\xAD\xE6\x96\x87", 2, 4},  // 中文
        {"combining acute", "e\xCC\x81", 1, 1},     // e + U+0301
        {"zwj family", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 1, 2},
        {"flag", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 1, 2},  // DE
        {"heart with VS16", "\xE2\x9D\xA4\xEF\xB8\x8F", 1, 2},
        {"decomposed hangul", "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8", 1, 2},
        {"halfwidth ka + voiced mark", "\xEF\xBD\xB6\xEF\xBE\x9E", 1, 2},
        {"lone halfwidth mark", "\xEF\xBE\x9E", 1, 1},
        {"braille spinner", "\xE2\xA0\x8B", 1, 1},
        {"emoji", "\xF0\x9F\x98\x80", 1, 2},
        {"invalid byte",
         "a\xFF"
         "b",
         3, 3},
        {"zero width space", "\xE2\x80\x8B", 1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(graphemes(c.text).size(), static_cast<std::size_t>(c.clusters)) << c.name;
        EXPECT_EQ(display_width(c.text), c.width) << c.name;
    }
}

// Uncertainty is separate from the width itself: "e" with a combining accent measures one column
// and is still flagged, while a CJK character measures two and is not.
TEST(TextTest, MultiCodePointAndWideEmojiClustersAreUncertain) {
    EXPECT_FALSE(graphemes("a")[0].uncertain_width);
    EXPECT_FALSE(graphemes("\xE4\xB8\xAD")[0].uncertain_width);     // CJK is reliably wide
    EXPECT_TRUE(graphemes("\xF0\x9F\x98\x80")[0].uncertain_width);  // emoji
    EXPECT_TRUE(graphemes("e\xCC\x81")[0].uncertain_width);         // two code points
}

TEST(TextTest, SanitiserMakesEveryControlVisible) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    // The NUL case passes its length, 5, because a string built from the bare literal would end at
    // the NUL. Caret forms flip bit 0x40: 0x1B becomes "[" and 0x7F becomes "?". In "\xC3(" the
    // lead byte lacks its continuation, so it alone is replaced and "(" survives. For "a\tb" the
    // tab fills columns 1 to 7 with seven spaces, so "b" lands in column 8.
    const std::vector<Case> cases = {
        {"plain text", "plain text", "plain text"},
        {"CSI colour", "a\x1b[31mred", "a^[[31mred"},
        {"OSC title", "\x1b]0;title\x07", "^[]0;title^G"},
        {"DEL", "del\x7f", "del^?"},
        {"NUL", std::string("nul\0x", 5), "nul^@x"},
        {"line break and return", "line\nbreak\r", "line^Jbreak^M"},
        {"C1 CSI",
         "c1 \xC2\x9B"
         "2J",
         "c1 <U+009B>2J"},
        {"bidi override", "evil\xE2\x80\xAEtxt.exe", "evil<U+202E>txt.exe"},
        {"bidi isolates", "\xE2\x81\xA6x\xE2\x81\xA9", "<U+2066>x<U+2069>"},
        {"left-to-right mark", "lrm\xE2\x80\x8E", "lrm<U+200E>"},
        {"invalid bytes", "bad \xFF\xC3(", "bad \\xFF\\xC3("},
        {"truncated sequence", "truncated \xE4\xB8", "truncated \\xE4\\xB8"},
        {"tab to the next stop", "a\tb", "a       b"},
        {"tab after a wide glyph", "\xE4\xB8\xAD\tx",
         "\xE4\xB8\xAD      x"},  // a wide glyph takes two of the eight columns
        {"clean UTF-8", "caf\xC3\xA9 \xE4\xB8\xAD", "caf\xC3\xA9 \xE4\xB8\xAD"},
    };
    for (const auto& [name, input, expected] : cases) {
        std::string out = sanitize(input);
        EXPECT_EQ(out, expected) << name;
        // The loop variable must be unsigned: where char is signed, UTF-8 bytes from 0x80 up would
        // be negative and fail the comparison.
        for (unsigned char c : out) EXPECT_TRUE(c >= 0x20 && c != 0x7F) << name;
        EXPECT_EQ(sanitize(out), out) << "sanitising twice changes " << name;
    }
}

TEST(TextTest, SanitisedRunsMarkTheSubstitutes) {
    std::vector<SanitizedRun> expected = {{"a", false}, {"^[", true}, {"b", false}};
    EXPECT_EQ(sanitize_runs("a\x1b"
                            "b"),
              expected);
    // A literal "^[" in the input reads the same as a replaced escape, so only the flag tells them
    // apart.
    EXPECT_EQ(sanitize_runs("^["), (std::vector<SanitizedRun>{{"^[", false}}));
}

}  // namespace
}  // namespace termkit::core
