/*
 * Pins down the byte-level rules for checking, repairing, decoding, trimming and encoding UTF-8.
 * Ill-formed input is written as raw byte escapes, since a source literal of characters could not
 * express it. The encoding cases also decode their own output, which ties the two directions
 * together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/utf8.hpp"

namespace support {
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
    // The literal is split because a hex escape takes every hex digit that follows, and "b" is
    // one.
    EXPECT_EQ(utf8_lossy("a\xff"
                         "b"),
              "a\uFFFD"
              "b");
    EXPECT_EQ(utf8_lossy("a\xe6\x97"
                         "b"),
              "a\uFFFD"
              "b");                                                 // one truncated sequence
    EXPECT_EQ(utf8_lossy("\xe6\x97\xe6\x97\xa5"), "\uFFFD\u65e5");  // then a good one
    // After ED the second byte may not exceed 9F, so A0 ends the prefix after one byte; A0 and 80
    // cannot start a sequence either, which makes three replacements.
    EXPECT_EQ(utf8_lossy("\xed\xa0\x80"), "\uFFFD\uFFFD\uFFFD");    // surrogate: byte by byte
}

TEST(WhiteSpace, TrimsUnicodeWhiteSpaceOnly) {
    // The space between x and y stays, as trimming stops at the first other character from each
    // end.
    EXPECT_EQ(trim_white_space(" \t\r\n\v\f x y \u0085\u00a0"), "x y");
    EXPECT_EQ(trim_white_space("\u2028\u3000x\u202f\u205f"), "x");
    EXPECT_EQ(trim_white_space("\u200bx\u200b"), "\u200bx\u200b");  // zero width space is not White_Space
    EXPECT_EQ(trim_white_space_start("  x "), "x ");
    EXPECT_EQ(trim_white_space_end("  x "), "  x");
    EXPECT_EQ(trim_white_space("   "), "");
}

TEST(Utf8, TrimmingAndDecodingAreSafeOnIllFormedBytes) {
    // Cut-off sequences at either end are not white space and are never read past.
    EXPECT_EQ(trim_white_space(std::string_view("\xe3\x80 x \xe3\x80")), "\xe3\x80 x \xe3\x80");
    // The space goes, but the four stray continuation bytes form no character and stay.
    EXPECT_EQ(trim_white_space(std::string_view("\x80\x80\x80\x80 ")), "\x80\x80\x80\x80");
    EXPECT_EQ(trim_white_space(std::string_view("\xc2")), "\xc2");
    EXPECT_EQ(white_space_length_at("\u3000", 0), 3u);
    // The third byte, 20, is no continuation byte, so this is not U+3000 despite the matching
    // start.
    EXPECT_EQ(white_space_length_at("\xe3\x80\x20", 0), 0u);

    // The position counts bytes: the three-byte character begins at offset 1.
    const auto cjk = decode_utf8("a\u65e5", 1);
    ASSERT_TRUE(cjk.has_value());
    EXPECT_EQ(cjk->code, U'\u65e5');
    EXPECT_EQ(cjk->length, 3u);
    EXPECT_FALSE(decode_utf8("\xed\xa0\x80", 0).has_value());  // surrogate
    EXPECT_FALSE(decode_utf8("\xe6\x97", 0).has_value());      // truncated
}

TEST(Utf8, EncodesEveryLengthAndReplacesWhatHasNoForm) {
    struct Case {
        const char* name;
        char32_t code;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"ascii", U'q', "q"},
        {"two bytes", U'\u00e9', "\xC3\xA9"},
        {"last of two bytes", 0x7FF, "\xDF\xBF"},
        {"three bytes", U'\u65e5', "\xE6\x97\xA5"},
        {"four bytes", U'\U0001F600', "\xF0\x9F\x98\x80"},
        {"highest code point", 0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {"surrogate", 0xD800, "\xEF\xBF\xBD"},
        {"past the last code point", 0x110000, "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encode_utf8(c.code), c.bytes) << c.name;
        const auto decoded = decode_utf8(c.bytes, 0);
        ASSERT_TRUE(decoded.has_value()) << c.name;
        // Codes without a UTF-8 form were encoded as U+FFFD, so that is what must come back
        // instead of the original code.
        EXPECT_EQ(decoded->code, c.bytes == "\xEF\xBF\xBD" ? U'\uFFFD' : c.code) << c.name;
    }
}

}  // namespace
}  // namespace support
