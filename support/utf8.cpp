/*
 * Validates, repairs, decodes, trims and encodes UTF-8 held in plain byte strings. Everything that
 * reads characters forward rests on sequence_length, which either accepts a whole sequence or says
 * how many bytes to skip. Decoding adds the code point, and trimming adds the white space test to
 * that, so ill-formed bytes are never taken for white space. The trimming functions return views
 * into the caller's text, which must outlive them.
 */
#include "support/utf8.hpp"

#include <cstdint>

namespace support {
namespace {

// Length of the well-formed sequence at bytes[pos], or 0 with `bad` set to the length of the
// maximal ill-formed prefix (at least 1) that a lossy decoder replaces by one U+FFFD.
std::size_t sequence_length(std::string_view bytes, std::size_t pos, std::size_t& bad) {
    // char may be signed, so bytes are compared as unsigned values.
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byte(pos);
    if (lead < 0x80) return 1;
    std::size_t need = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;  // range of the second byte
    // C0 and C1 could start just overlong forms; they fall to the last branch with stray
    // continuation bytes and leads above F4.
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        // A smaller second byte after E0 would encode a value below 0x800, which fits in two
        // bytes.
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        // F0 90 begins at U+10000 and F4 8F ends at U+10FFFF, so these bounds exclude overlong
        // forms and values past the last code point.
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        bad = 1;
        return 0;
    }
    for (std::size_t i = 1; i <= need; ++i) {
        // The size test comes first, so a sequence cut off by the end of the text is never read
        // past it.
        const bool in_range = pos + i < bytes.size() && (i == 1 ? byte(pos + i) >= lo && byte(pos + i) <= hi
                                                                : byte(pos + i) >= 0x80 && byte(pos + i) <= 0xBF);
        if (!in_range) {
            // The offending byte is not counted, because it may start a good sequence: in E6 97 62
            // the prefix is two bytes and 62 is read afresh.
            bad = i;
            return 0;
        }
    }
    return need + 1;
}

// The code point of the well-formed sequence of `len` bytes at pos.
char32_t code_point(std::string_view text, std::size_t pos, std::size_t len) {
    const auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<std::uint8_t>(text[pos + i])); };
    switch (len) {
        case 1: return b(0);
        case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
        // For E6 97 A5 this gives 0x6000 | 0x5C0 | 0x25, which is U+65E5.
        case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
        default: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    }
}

// The zero width space U+200B lies just past the 2000 to 200A range and does not count.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    std::size_t bad = 0;
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t len = sequence_length(bytes, pos, bad);
        if (len == 0) return false;
        pos += len;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    // A starting size, not a bound: one bad byte grows into three.
    out.reserve(bytes.size());
    std::size_t bad = 0;
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t len = sequence_length(bytes, pos, bad);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            // bad is at least 1 here, so the loop moves forward on any input.
            pos += bad;
        } else {
            out.append(bytes.substr(pos, len));
            pos += len;
        }
    }
    return out;
}

// pos must be below text.size(), since the lead byte is read without a check.
std::optional<Utf8Char> decode_utf8(std::string_view text, std::size_t pos) {
    std::size_t bad = 0;
    const std::size_t len = sequence_length(text, pos, bad);
    if (len == 0) return std::nullopt;
    return Utf8Char{code_point(text, pos, len), len};
}

// Zero means either another character or an ill-formed sequence, and both stop trimming.
std::size_t white_space_length_at(std::string_view text, std::size_t pos) {
    const auto c = decode_utf8(text, pos);
    return c && is_white_space(c->code) ? c->length : 0;
}

std::string_view trim_white_space_start(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t len = white_space_length_at(text, pos);
        if (len == 0) break;
        pos += len;
    }
    return text.substr(pos);
}

// Steps back over continuation bytes to the byte before them that is not one, or to 0. A nonzero
// pos must be a valid index, and the sequence found is not validated.
std::size_t utf8_char_start(std::string_view text, std::size_t pos) {
    while (pos > 0 && (static_cast<std::uint8_t>(text[pos]) & 0xC0) == 0x80) --pos;
    return pos;
}

std::string_view trim_white_space_end(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        // The last character starts at most three continuation bytes before the end.
        std::size_t start = end - 1;
        while (start > 0 && end - start < 4 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start;
        // The character must reach exactly to the end: E3 80 80 followed by a stray 80 has length
        // 3 against a span of 4, so nothing is cut.
        if (white_space_length_at(text.substr(0, end), start) != end - start) break;
        end = start;
    }
    return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) { return trim_white_space_end(trim_white_space_start(text)); }

// Appends to out and keeps what it holds. Surrogates and values past U+10FFFF are replaced before
// the length is chosen, so the branches see encodable codes. Each continuation byte carries six
// bits: U+00E9 splits into 3 and 0x29, giving C3 A9.
void append_utf8(char32_t code, std::string& out) {
    if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) code = 0xFFFD;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string encode_utf8(char32_t code) {
    std::string out;
    append_utf8(code, out);
    return out;
}

}  // namespace support
