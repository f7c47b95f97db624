#pragma once
// Text cut and padded to a number of terminal columns, counted by grapheme clusters and their
// widths: a cluster is never split, and a cut text shows that it was cut with "…".

#include <string>
#include <string_view>

namespace termkit::core {

// `text` when it fits in `columns`, else its longest start that fits with "…" after it.
std::string truncate(std::string_view text, int columns);

enum class Align { Left, Right };
// truncate(), then padded with spaces to exactly `columns` (on the right for Left).
std::string fit(std::string_view text, int columns, Align align = Align::Left);

// `text` when it fits, else its start and its end joined by "…", the end getting the larger
// half (for paths, where the file name matters most: "/var/log/…/access.log").
std::string elide_middle(std::string_view text, int columns);

}  // namespace termkit::core
