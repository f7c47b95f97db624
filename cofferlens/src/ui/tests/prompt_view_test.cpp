// What a prompt and the status row show of a text wider than they are.
#include <gtest/gtest.h>

#include "cofferlens/src/ui/prompt_view.hpp"
#include "cofferlens/src/ui/status_text.hpp"

namespace cofferlens::ui {
namespace {

// The cursor goes in as a byte offset and comes out as a screen column. In the Japanese text each
// character is three bytes and two columns, so offset 24 is its end, drawn in column 7 after "…"
// and three characters.
TEST(PromptView, ScrollsSoTheCursorIsAlwaysShown) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t cursor;
        int width;
        std::string shown;
        int cursor_column;
    };
    // A cursor behind the last character needs a column of its own. Ten letters in ten columns
    // leave none, so "ab" gives way to the one-column "…" and the cursor lands in column 9, the
    // last one.
    const Case cases[] = {
        {"fits", "abc", 3, 10, "abc", 3},
        {"cursor in the last column, text fits", "abcdefghi", 9, 10, "abcdefghi", 9},
        {"text one column too wide, cursor at the end", "abcdefghij", 10, 10, "…cdefghij", 9},
        {"long, cursor at the end", "0123456789abcdef", 16, 8, "…abcdef", 7},
        {"long, cursor at the start: its end is cut", "0123456789abcdef", 0, 8, "0123456…", 0},
        {"long, cursor in the middle: both ends cut", "0123456789abcdef", 12, 8, "…6789ab…", 7},
        {"wide characters are not split", "日本語のテキスト", 24, 8, "…キスト", 7},
        {"a wide character that does not fit is left out whole", "日本語のテキスト", 21, 7, "…キスト", 5},
        {"control characters count as drawn (^[)", "\x1b\x1b\x1b\x1b\x1b", 5, 6, "…^[^[", 5},
        {"one column: only the cursor", "abc", 3, 1, "", 0},
        {"no room at all", "abc", 1, 0, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PromptView view = prompt_view(c.text, c.cursor, c.width);
        EXPECT_EQ(view.shown, c.shown);
        EXPECT_EQ(view.cursor_column, c.cursor_column);
    }
}

// The hint shares the width with the message. Of fifty x in 40 columns, 39 and "…" are shown
// without it, but just 22 and "…" with it, which leaves 17 columns for the hint.
TEST(StatusText, FirstLineAndAHintWhenThereIsMore) {
    struct Case {
        const char* name;
        std::string message;
        int width;
        // When false, a message that was cut or has more lines gets no hint, as the two "not an
        // error" cases show.
        bool in_full_under_e;
        std::string shown;
    };
    const std::string hint(full_error_hint);
    const Case cases[] = {
        {"one short line", "Fatal: wrong password", 40, true, "Fatal: wrong password"},
        {"a trailing line break is no second line", "Fatal: wrong password\n", 40, true, "Fatal: wrong password"},
        {"several lines", "Fatal: one\ntwo\nthree", 40, true, "Fatal: one" + hint},
        {"too wide", std::string(50, 'x'), 40, true, std::string(22, 'x') + "…" + hint},
        {"too wide, not an error", std::string(50, 'x'), 40, false, std::string(39, 'x') + "…"},
        {"several lines, not an error", "a\nb", 40, false, "a"},
        {"escape sequences stay visible", "bad\x1b[2Jname\nmore", 40, true, "bad^[[2Jname" + hint},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(status_text(c.message, c.width, c.in_full_under_e), c.shown);
    }
}

}  // namespace
}  // namespace cofferlens::ui
