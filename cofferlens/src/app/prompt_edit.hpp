#pragma once
// Editing a line of UTF-8 text with a byte cursor that always sits on a character boundary.

#include <cstddef>
#include <string>

#include "termkit/core/event.hpp"

namespace cofferlens::app {

// Start of the character before `cursor` (0 stays 0).
std::size_t previous_boundary(const std::string& text, std::size_t cursor);
// End of the character at `cursor` (the end stays the end).
std::size_t next_boundary(const std::string& text, std::size_t cursor);

void insert_at_cursor(std::string& text, std::size_t& cursor, char32_t character);
void erase_before_cursor(std::string& text, std::size_t& cursor);
void erase_at_cursor(std::string& text, std::size_t cursor);

// The editing keys of a one-line prompt: typing, Backspace, Delete, Left/Right, Home/End and
// Ctrl+U (clear). False for any other key, which the prompt handles itself.
bool edit_line(std::string& text, std::size_t& cursor, const termkit::core::KeyEvent& key);

}  // namespace cofferlens::app
