/*
 * Checks word wrapping through its plain-text form, with and without trimming. Expected lines are
 * compared as strings, but the limits are display columns, so wide and zero-width characters are
 * included on purpose.
 */
#include "termkit/widgets/wrap.hpp"

#include <gtest/gtest.h>

#include "termkit/core/text.hpp"

namespace termkit::widgets {
namespace {

using Lines = std::vector<std::string>;

// In the first case the word fills all 20 columns; one of the four spaces goes at the break and
// three carry over. In the error text, "restic failed:" needs 14 columns, so "restic" stands alone
// and "failed: boom" fits 12 exactly. The wide glyphs take two columns each, so only two fit in 5.
TEST(WrapTest, WordWrapWithoutTrimming) {
    struct Case {
        const char* name;
        std::string text;
        int width;
        Lines lines;
    };
    const std::vector<Case> cases = {
        {"long word then spaces", "AAAAAAAAAAAAAAAAAAAA    AAA", 20, {"AAAAAAAAAAAAAAAAAAAA", "   AAA"}},
        {"indentation kept",
         "AAA AAA AAAAA AA AAAAAA\n B\n  C\n   D",
         10,
         {"AAA AAA", "AAAAA AA", "AAAAAA", " B", "  C", "   D"}},
        {"word longer than the width is split", "abcdefghij", 4, {"abcd", "efgh", "ij"}},
        {"empty line stays", "a\n\nb", 5, {"a", "", "b"}},
        {"error text",
         "restic failed: boom\n\npress R to retry",
         12,
         {"restic", "failed: boom", "", "press R to", "retry"}},
        {"wide glyphs", "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97", 5, {"\xE4\xB8\xAD\xE6\x96\x87", "\xE5\xAD\x97"}},
        {"zero-width space is a break",
         "aaa\xE2\x80\x8B"
         "bbb",
         4,
         {"aaa", "bbb"}},
        {"ideographic space is a break",
         "ab\xE3\x80\x80"
         "cd",
         3,
         {"ab", "cd"}},
        {"nbsp joins words",
         "aa\xC2\xA0"
         "bb cc",
         5,
         {"aa\xC2\xA0"
          "bb",
          "cc"}},
        {"control made visible first",
         "a\x1b"
         "b",
         10,
         {"a^[b"}},
        {"fits exactly", "abc def", 7, {"abc def"}},
        {"wide glyph in one column shows as an ellipsis",
         "a\xE4\xB8\xAD"
         "b",
         1,
         {"a", "…", "b"}},
    };
    for (const auto& c : cases) EXPECT_EQ(wrap_text(c.text, c.width, false), c.lines) << c.name;
}

// The lines B, C and D begin input lines of their own, yet lose their indentation too, so trimming
// is not confined to continuation lines.
TEST(WrapTest, TrimDropsLeadingWhitespaceOfContinuationLines) {
    EXPECT_EQ(wrap_text("AAAAAAAAAAAAAAAAAAAA    AAA", 20, true), (Lines{"AAAAAAAAAAAAAAAAAAAA", "AAA"}));
    EXPECT_EQ(wrap_text("AAA AAA AAAAA AA AAAAAA\n B\n  C\n   D", 10, true),
              (Lines{"AAA AAA", "AAAAA AA", "AAAAAA", "B", "C", "D"}));
    // Spaces, a zero-width format character and a shown control, at width 1 (found by fuzzing).
    std::string joined;
    // Where the breaks fall is left open; what must hold is that no line exceeds one column and
    // that only the spaces disappear, with the zero-width character kept.
    for (const auto& line : wrap_text("        \u206C^W", 1, true)) {
        EXPECT_LE(core::display_width(line), 1) << line;
        joined += line;
    }
    EXPECT_EQ(joined, "\u206C^W");
}

}  // namespace
}  // namespace termkit::widgets
