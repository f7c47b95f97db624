/*
 * Checks shortening text to a number of terminal columns: truncate cuts the end, elide_middle cuts
 * the middle, and fit also pads. Expected strings come from tables, and display_width measures the
 * results independently of them. Widths count columns, not bytes or characters, so wide, joined
 * and zero-width clusters make up much of the tables.
 */
#include "termkit/core/truncate.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "termkit/core/text.hpp"

namespace termkit::core {
namespace {

// One input with both expected results: truncated keeps the start, elided keeps both ends.
struct CutCase {
    const char* name;
    std::string text;
    int columns;
    std::string truncated;
    std::string elided;
};

// Every case also checks the width promise and that the result is made of whole clusters of the
// input (no character split, nothing invented but the ellipsis).
TEST(Truncate, CutsByColumnsWithoutSplittingAClusterAndMarksTheCut) {
    // Five code points, three people and two joiners, that form a single cluster two columns wide.
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";
    const std::string e_acute = "e\xCC\x81";
    const std::string zwsp = "\xE2\x80\x8B";
    // The ellipsis takes one column and the rest is shared, an odd column going to the tail: 16
    // columns leave 15, so the path keeps 7 in front and 8 behind. Columns the head cannot use
    // pass to the tail. For "a中b文c" in 5, the head may take 2 but 中 does not fit after "a", so the
    // tail gets 3 and holds "文c".
    const std::vector<CutCase> cases = {
        {"fits exactly", "abcd", 4, "abcd", "abcd"},
        {"ascii cut", "abcdefgh", 5, "abcd…", "ab…gh"},
        {"no columns", "abc", 0, "", ""},
        {"negative columns", "abc", -3, "", ""},
        {"one column", "abc", 1, "…", "…"},
        {"empty text", "", 3, "", ""},
        {"cjk cut on a cluster edge", "中文字幕", 5, "中文…", "中…幕"},
        {"cjk wide char cannot take the last column", "中文字幕", 4, "中…", "…幕"},
        {"cjk in one column", "中文", 1, "…", "…"},
        {"mixed widths", "a中b文c", 5, "a中b…", "a…文c"},
        {"zwj family stays whole", family + family + family, 5, family + family + "…", family + "…" + family},
        {"flag pair stays whole", flag + flag + "x", 4, flag + "…", "…" + flag + "x"},
        {"combining mark stays with its base", e_acute + e_acute + e_acute + e_acute, 3, e_acute + e_acute + "…",
         e_acute + "…" + e_acute},
        {"zero width space takes no column", "ab" + zwsp + "cd", 4, "ab" + zwsp + "cd", "ab" + zwsp + "cd"},
        {"zero width space at the cut", "ab" + zwsp + "cdef", 4, "ab" + zwsp + "c…", "a…ef"},
        {"path keeps its file name", "/var/log/caddy/access.log", 16, "/var/log/caddy/…", "/var/lo…cess.log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string t = truncate(c.text, c.columns);
        const std::string e = elide_middle(c.text, c.columns);
        EXPECT_EQ(t, c.truncated);
        EXPECT_EQ(e, c.elided);
        // A negative column count promises the same as zero: an empty result.
        EXPECT_LE(display_width(t), std::max(c.columns, 0));
        EXPECT_LE(display_width(e), std::max(c.columns, 0));
    }
}

TEST(Truncate, FitPadsToExactlyTheColumns) {
    struct Case {
        const char* name;
        std::string text;
        int columns;
        Align align;
        std::string expected;
    };
    // In "ab日本" at 4 columns, 日 would need columns 2 and 3 and leave none for the ellipsis. The
    // result "ab…" is 3 wide, so one space is added, on the right or the left by alignment.
    const std::vector<Case> cases = {
        {"short, left", "ab", 4, Align::Left, "ab  "},
        {"short, right", "ab", 4, Align::Right, "  ab"},
        {"cut", "abcdef", 4, Align::Left, "abc…"},
        {"wide char at the edge padded", "ab日本", 4, Align::Left, "ab… "},
        {"wide char at the edge, right", "ab日本", 4, Align::Right, " ab…"},
        {"count column of a cjk host", "例え.jp", 8, Align::Left, "例え.jp "},
        {"no columns", "abc", 0, Align::Left, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string got = fit(c.text, c.columns, c.align);
        EXPECT_EQ(got, c.expected);
        // Equality, where the cutting functions promise only an upper limit: a column of a table
        // must be filled exactly.
        EXPECT_EQ(display_width(got), c.columns);
    }
}

}  // namespace
}  // namespace termkit::core
