#pragma once
// A message in the one status row: its first line, and a pointer to the full text when the
// row cannot hold all of it.

#include <string>
#include <string_view>

namespace cofferlens::ui {

inline constexpr std::string_view full_error_hint = "  (e: full error)";

// `message` sanitised and cut to `width` columns. When it has more lines, or its first line is
// too wide, and `e` shows it in full (`in_full_under_e`), the row ends with full_error_hint.
std::string status_text(std::string_view message, int width, bool in_full_under_e);

}  // namespace cofferlens::ui
