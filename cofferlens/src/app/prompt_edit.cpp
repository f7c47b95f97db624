/*
 * Edits one line of UTF-8 text around a byte cursor. edit_line maps a key to an edit, and the
 * edits find character edges through previous_boundary and next_boundary, so a character of
 * several bytes is passed or erased as one. The cursor must come in on a boundary and no further
 * than the end of the text.
 */
#include "cofferlens/src/app/prompt_edit.hpp"

#include "support/utf8.hpp"

namespace cofferlens::app {
namespace {

// UTF-8 continuation bytes have the top bits 10: 0xA9 & 0xC0 is 0x80.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::size_t previous_boundary(const std::string& text, std::size_t cursor) {
    // In "aé" (3 bytes) with the cursor at 3, byte 2 belongs to "é", which starts at 1.
    return cursor == 0 ? 0 : support::utf8_char_start(text, cursor - 1);
}

std::size_t next_boundary(const std::string& text, std::size_t cursor) {
    if (cursor >= text.size()) return text.size();
    std::size_t pos = cursor + 1;
    while (pos < text.size() && is_continuation(text[pos])) ++pos;
    return pos;
}

void insert_at_cursor(std::string& text, std::size_t& cursor, char32_t character) {
    // Surrogates and values past U+10FFFF have no UTF-8 form; they never come from the keyboard.
    if ((character >= 0xD800 && character <= 0xDFFF) || character > 0x10FFFF) return;
    const std::string bytes = support::encode_utf8(character);
    text.insert(cursor, bytes);
    cursor += bytes.size();
}

void erase_before_cursor(std::string& text, std::size_t& cursor) {
    if (cursor == 0) return;
    // Taken before the erase, which needs both the old cursor and the new one.
    const std::size_t start = previous_boundary(text, cursor);
    text.erase(start, cursor - start);
    cursor = start;
}

// The cursor is passed by value, as the text after it closes up and it stays where it is.
void erase_at_cursor(std::string& text, std::size_t cursor) {
    if (cursor >= text.size()) return;
    text.erase(cursor, next_boundary(text, cursor) - cursor);
}

bool edit_line(std::string& text, std::size_t& cursor, const termkit::core::KeyEvent& key) {
    using termkit::core::KeyCode;
    using termkit::core::Mod;
    switch (key.code) {
        case KeyCode::Char:
            // Ctrl with a character other than u changes nothing but still counts as handled, so
            // the letter is not typed.
            if (!has(key.mods, Mod::Ctrl)) {
                insert_at_cursor(text, cursor, key.ch);
            } else if (key.ch == U'u') {
                text.clear();
                // The cursor must go back with the text: inserting past the end of a string
                // throws.
                cursor = 0;
            }
            return true;
        case KeyCode::Backspace: erase_before_cursor(text, cursor); return true;
        case KeyCode::Delete: erase_at_cursor(text, cursor); return true;
        case KeyCode::Left: cursor = previous_boundary(text, cursor); return true;
        case KeyCode::Right: cursor = next_boundary(text, cursor); return true;
        case KeyCode::Home: cursor = 0; return true;
        case KeyCode::End: cursor = text.size(); return true;
        default: return false;
    }
}

}  // namespace cofferlens::app
