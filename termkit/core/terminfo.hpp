#pragma once
// The one terminfo capability the toolkit needs, read from the compiled terminfo database
// without a curses library (and without its process-wide state).

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace termkit::core {

// Where ncurses looks, in its order: $TERMINFO, ~/.terminfo, $TERMINFO_DIRS, then the system
// directories.
std::vector<std::filesystem::path> terminfo_directories();

// The `colors` number of terminal type `term` from the first database entry found in `dirs`;
// nothing when there is no entry, it cannot be read or it has no colours.
std::optional<int> terminfo_colors(std::string_view term, const std::vector<std::filesystem::path>& dirs);

}  // namespace termkit::core
