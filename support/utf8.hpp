#pragma once
// UTF-8 validity, lossy decoding and Unicode White_Space trimming for text read from outside
// (log lines, env files, restic's output). Safe on arbitrary bytes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace support {

struct Utf8Char {
    char32_t code;
    std::size_t length;  // bytes
};

// The well-formed character at text[pos], or nothing for an ill-formed or truncated sequence
// (overlong forms, surrogates and code points above U+10FFFF are ill-formed).
std::optional<Utf8Char> decode_utf8(std::string_view text, std::size_t pos);

bool is_valid_utf8(std::string_view bytes);

// Where the character holding byte `pos` starts: `pos` itself unless it is a continuation
// byte, else the nearest earlier byte that is not (0 at the most). For cutting text between
// characters.
std::size_t utf8_char_start(std::string_view text, std::size_t pos);

// Appends the UTF-8 form of `code`; a surrogate or a value past U+10FFFF, which has none, as
// U+FFFD.
void append_utf8(char32_t code, std::string& out);
std::string encode_utf8(char32_t code);

// The bytes as UTF-8 text, each maximal ill-formed sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Length of the White_Space character (\t..\r, space, NEL, NBSP, the Unicode space separators,
// U+2028, U+2029) at text[pos], or 0 for any other character or ill-formed bytes.
std::size_t white_space_length_at(std::string_view text, std::size_t pos);

// Removes White_Space characters from the ends.
std::string_view trim_white_space(std::string_view text);
std::string_view trim_white_space_start(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);

}  // namespace support
