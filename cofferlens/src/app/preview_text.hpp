#pragma once
// How a preview shows a file's first bytes: as text, or as a hex dump when they are binary.

#include <string_view>
#include <vector>

#include "termkit/widgets/text.hpp"

namespace cofferlens::app {

// Binary: a NUL byte, or more than a quarter of the bytes are no text (bytes of ill-formed
// UTF-8, or C0 controls other than tab, line breaks, form feed and escape). `cut`: the bytes
// stop inside the file, so a character cut off at their end does not count against them.
bool looks_binary(std::string_view bytes, bool cut);

// One line per line of the file, sanitised (tabs as spaces, controls and bad bytes visible);
// a line feed at the very end adds no empty line, and a CR before a line feed is dropped.
std::vector<termkit::widgets::Line> text_lines(std::string_view bytes, bool cut);

// 16 bytes a row: "000010  68 65 6c 6c 6f 00 …  hello.…": the offset, the bytes in two groups
// of eight, and the printable ASCII ones (others as "."). 74 columns, so it fits at 80.
std::vector<termkit::widgets::Line> hex_lines(std::string_view bytes);

}  // namespace cofferlens::app
