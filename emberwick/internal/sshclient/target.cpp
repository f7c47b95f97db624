#include "emberwick/internal/sshclient/target.hpp"

#include <cstdint>
#include <optional>

namespace emberwick::sshclient {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendHexByte(std::string& out, unsigned char byte) {
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
}

void appendUnicodeEscape(std::string& out, char32_t code) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xF];
}

// Decodes one UTF-8 sequence at text[i]; nothing for an invalid or truncated one.
std::optional<std::pair<char32_t, std::size_t>> decodeUtf8(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return std::nullopt;
    }
    if (i + length > text.size()) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        code = (code << 6) | (next & 0x3F);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    return std::pair{code, length};
}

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
        const auto decoded = decodeUtf8(text, i);
        if (!decoded) {
            appendHexByte(out, byte);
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
    const auto at = target.find('@');
    if (at == std::string_view::npos) {
        return support::fail("invalid target " + quoteText(target) + " \u2014 expected user@host");
    }
    return Target{std::string(target.substr(0, at)), std::string(target.substr(at + 1))};
}

}  // namespace emberwick::sshclient
