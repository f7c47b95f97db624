/*
 * Checks the editing of a prompt's UTF-8 text, where the cursor is a byte offset that has to rest
 * on a character boundary, so that steps, insertions and erasures work on whole characters.
 */
#include <gtest/gtest.h>

#include "cofferlens/src/app/prompt_edit.hpp"

namespace cofferlens::app {
namespace {

TEST(PromptEdit, CursorStepsOverWholeCharacters) {
    const std::string text = "a\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80z";  // a é 日 😀 z
    // Characters of 1, 2, 3, 4 and 1 bytes put the boundaries at these offsets.
    const std::size_t stops[] = {0, 1, 3, 6, 10, 11};
    for (std::size_t i = 0; i + 1 < std::size(stops); ++i) {
        EXPECT_EQ(next_boundary(text, stops[i]), stops[i + 1]);
        EXPECT_EQ(previous_boundary(text, stops[i + 1]), stops[i]);
    }
    EXPECT_EQ(previous_boundary(text, 0), 0u);
    EXPECT_EQ(next_boundary(text, text.size()), text.size());
}

TEST(PromptEdit, InsertAndEraseMultiByteCharacters) {
    std::string text = "ab";
    std::size_t cursor = 1;
    insert_at_cursor(text, cursor, U'日');
    EXPECT_EQ(text,
              "a\xe6\x97\xa5"
              "b");
    EXPECT_EQ(cursor, 4u);
    insert_at_cursor(text, cursor, U'😀');
    EXPECT_EQ(cursor, 8u);
    erase_before_cursor(text, cursor);
    EXPECT_EQ(text,
              "a\xe6\x97\xa5"
              "b");
    EXPECT_EQ(cursor, 4u);
    // Erasing at the cursor removes the three bytes after it and leaves the cursor where it is.
    cursor = 1;
    erase_at_cursor(text, cursor);
    EXPECT_EQ(text, "ab");
    EXPECT_EQ(cursor, 1u);
    // Erasing before the start or at the end changes nothing.
    cursor = 0;
    erase_before_cursor(text, cursor);
    EXPECT_EQ(text, "ab");
    cursor = 2;
    erase_at_cursor(text, cursor);
    EXPECT_EQ(text, "ab");
    insert_at_cursor(text, cursor, 0xD800);  // a lone surrogate is not a character
    EXPECT_EQ(text, "ab");
}

}  // namespace
}  // namespace cofferlens::app
