#include "cofferlens/src/envfile/text.hpp"

#include <gtest/gtest.h>

namespace cofferlens::envfile {
namespace {

TEST(Utf8, ValidityFollowsTheStandard) {
    EXPECT_TRUE(is_valid_utf8(""));
    EXPECT_TRUE(is_valid_utf8("plain \u00e9 \u65e5\u672c \U0001F600"));
    EXPECT_FALSE(is_valid_utf8("\xff"));
    EXPECT_FALSE(is_valid_utf8("\xc0\xaf"));          // overlong
    EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80"));      // surrogate
    EXPECT_FALSE(is_valid_utf8("\xf4\x90\x80\x80"));  // past U+10FFFF
    EXPECT_FALSE(is_valid_utf8("ab\xe6\x97"));        // cut short
}

TEST(Utf8, LossyReplacesEachMaximalBadPrefixOnce) {
    EXPECT_EQ(utf8_lossy("ok"), "ok");
    EXPECT_EQ(utf8_lossy("a\xff" "b"), "a\uFFFD" "b");
    EXPECT_EQ(utf8_lossy("a\xe6\x97" "b"), "a\uFFFD" "b");             // one truncated sequence
    EXPECT_EQ(utf8_lossy("\xe6\x97\xe6\x97\xa5"), "\uFFFD\u65e5");      // then a good one
    EXPECT_EQ(utf8_lossy("\xed\xa0\x80"), "\uFFFD\uFFFD\uFFFD");        // surrogate: byte by byte
}

TEST(WhiteSpace, TrimsUnicodeWhiteSpaceOnly) {
    EXPECT_EQ(trim_white_space(" \t\r\n\v\f x y \u0085\u00a0"), "x y");
    EXPECT_EQ(trim_white_space("\u2028\u3000x\u202f\u205f"), "x");
    EXPECT_EQ(trim_white_space("\u200bx\u200b"), "\u200bx\u200b");  // zero width space is not White_Space
    EXPECT_EQ(trim_white_space_start("  x "), "x ");
    EXPECT_EQ(trim_white_space_end("  x "), "  x");
    EXPECT_EQ(trim_white_space("   "), "");
}

}  // namespace
}  // namespace cofferlens::envfile
