/*
 * Decides whether a file's first bytes are text, and turns bytes into lines of sanitised text or
 * of hex. When the bytes were cut, looks_binary and text_lines both drop a character split by the
 * cut, so it neither counts as binary nor shows up as a bad byte. hex_lines keeps it, since it
 * shows raw bytes.
 */
#include "cofferlens/src/app/preview_text.hpp"

#include <fmt/format.h>

#include "cofferlens/src/app/palette.hpp"
#include "support/utf8.hpp"
#include "termkit/core/text.hpp"

namespace cofferlens::app {
namespace {

using termkit::widgets::Line;
using termkit::widgets::Span;

constexpr std::size_t hex_row_bytes = 16;

// Escape counts as text, so colour sequences in a log do not push it towards binary.
bool is_text_control(unsigned char c) { return c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == 0x1b; }

// Where a character that the end of `bytes` cuts off begins; bytes.size() when none is.
std::size_t end_of_whole_characters(std::string_view bytes) {
    if (bytes.empty()) return 0;
    const std::size_t last = support::utf8_char_start(bytes, bytes.size() - 1);
    const auto lead = static_cast<unsigned char>(bytes[last]);
    // The lead byte tells how long the character should be. If the bytes end in 0xe2 0x82, three
    // are due but two are there, so the text ends before 0xe2.
    const std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
    return bytes.size() - last < length ? last : bytes.size();
}

}  // namespace

bool looks_binary(std::string_view bytes, bool cut) {
    if (bytes.find('\0') != std::string_view::npos) return true;
    if (cut) bytes = bytes.substr(0, end_of_whole_characters(bytes));
    std::size_t no_text = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[at]);
        if (c < 0x80) {
            if (c < 0x20 && !is_text_control(c)) ++no_text;
            ++at;
            continue;
        }
        if (const auto decoded = support::decode_utf8(bytes, at)) {
            at += decoded->length;
        } else {
            ++no_text;
            // Moves on by one byte only, so a valid character right after a bad byte is still
            // recognised.
            ++at;
        }
    }
    // Multiplying avoids the rounding of a division: of 10 bytes, 2 bad ones give 8 and stay text,
    // 3 give 12 and mean binary. No bytes at all count as text.
    return no_text * 4 > bytes.size();
}

std::vector<Line> text_lines(std::string_view bytes, bool cut) {
    if (cut) bytes = bytes.substr(0, end_of_whole_characters(bytes));
    const bool ends_with_line_feed = bytes.ends_with('\n');
    if (ends_with_line_feed) bytes.remove_suffix(1);
    std::vector<Line> lines;
    // The <= keeps an empty last line: "a\n\n" loses its final line feed above and still gives "a"
    // and an empty line.
    for (std::size_t start = 0; start <= bytes.size();) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        // Only a CR that had a line feed after it is dropped; one at the end of an unfinished line
        // stays.
        if ((end < bytes.size() || ends_with_line_feed) && line.ends_with('\r')) line.remove_suffix(1);
        lines.emplace_back(termkit::core::sanitize(line));
        start = end + 1;
    }
    return lines;
}

std::vector<Line> hex_lines(std::string_view bytes) {
    std::vector<Line> lines;
    lines.reserve(bytes.size() / hex_row_bytes + 1);
    for (std::size_t offset = 0; offset < bytes.size(); offset += hex_row_bytes) {
        const std::string_view row = bytes.substr(offset, hex_row_bytes);
        std::string hex;
        std::string ascii;
        for (std::size_t i = 0; i < hex_row_bytes; ++i) {
            if (i == hex_row_bytes / 2) hex += ' ';
            if (i >= row.size()) {
                // Three blanks match the width of one "xx " cell, so the ASCII column of a short
                // last row lines up with the rows above.
                hex += "   ";
                continue;
            }
            const auto c = static_cast<unsigned char>(row[i]);
            hex += fmt::format("{:02x} ", c);
            ascii += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '.';
        }
        lines.emplace_back(std::vector<Span>{Span(fmt::format("{:06x}  ", offset), palette::dark_grey), Span(hex),
                                             Span(" " + ascii, palette::grey)});
    }
    return lines;
}

}  // namespace cofferlens::app
