/*
 * Cuts a login target in two or, when it has no separator, fails with a message that shows the
 * text in visible form. The quoting goes through the text once, copying printable characters and
 * escaping those that would be unseen or would break the line.
 */
#include "emberwick/internal/sshclient/target.hpp"

#include "support/utf8.hpp"

namespace emberwick::sshclient {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendHexByte(std::string& out, unsigned char byte) {
    out += "\\x";
    // High half first: byte 0x1B becomes \x1b.
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
}

void appendUnicodeEscape(std::string& out, char32_t code) {
    out += "\\u";
    // Four digits are enough, as the highest code that isInvisible accepts is 0xFEFF.
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xF];
}

// C1 controls, the line and paragraph separators and the byte order mark: valid UTF-8, yet unseen
// or line-breaking when printed.
bool isInvisible(char32_t code) {
    return (code >= 0x80 && code <= 0x9F) || code == 0x2028 || code == 0x2029 || code == 0xFEFF;
}

// The text in double quotes with backslash escapes for quotes, backslashes, control
// characters and invalid UTF-8 (the %q form of messages).
std::string quoteText(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            switch (byte) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\a': out += "\\a"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                case '\v': out += "\\v"; break;
                default:
                    if (byte < 0x20 || byte == 0x7F) {
                        appendHexByte(out, byte);
                    } else {
                        out += static_cast<char>(byte);
                    }
            }
            ++i;
            continue;
        }
        const auto decoded = support::decode_utf8(text, i);
        if (!decoded) {
            appendHexByte(out, byte);
            // Moves on by one byte only, so a valid sequence right after a broken one is still
            // decoded.
            ++i;
            continue;
        }
        const auto [code, length] = *decoded;
        if (isInvisible(code)) {
            appendUnicodeEscape(out, code);
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    out += '"';
    return out;
}

}  // namespace

support::Result<Target> parseTarget(std::string_view target) {
    // "a@b@c" gives user "a" and host "b@c"; "@b" gives an empty user and is no error.
    const auto at = target.find('@');
    if (at == std::string_view::npos) {
        return support::fail("invalid target " + quoteText(target) + " \u2014 expected user@host");
    }
    return Target{std::string(target.substr(0, at)), std::string(target.substr(at + 1))};
}

}  // namespace emberwick::sshclient
