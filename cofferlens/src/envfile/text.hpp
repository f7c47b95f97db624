#pragma once
// Unicode helpers for text read from env files and from restic.

#include <string>
#include <string_view>

namespace cofferlens::envfile {

bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 text, each invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Removes characters of the Unicode White_Space set from the ends of valid UTF-8 text.
std::string_view trim_white_space(std::string_view text);
std::string_view trim_white_space_start(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);

}  // namespace cofferlens::envfile
