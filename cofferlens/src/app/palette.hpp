#pragma once
// The browser's colours, by role.

#include <cstdint>

#include "termkit/core/style.hpp"

namespace cofferlens::palette {

inline termkit::core::Style fg(std::uint8_t index) {
    return termkit::core::Style{}.with_fg(termkit::core::Color::palette(index));
}

inline const termkit::core::Style red = fg(1);
inline const termkit::core::Style green = fg(2);
inline const termkit::core::Style yellow = fg(3);
inline const termkit::core::Style blue = fg(4);
inline const termkit::core::Style magenta = fg(5);
inline const termkit::core::Style cyan = fg(6);
inline const termkit::core::Style grey = fg(7);
inline const termkit::core::Style dark_grey = fg(8);
// The part of a name that matches the search; without a background, so it stays visible on the
// selected row.
inline const termkit::core::Style search_match = yellow.bold().with(termkit::core::Attr::Underline);
// The selected row of a list.
inline const termkit::core::Style highlight = termkit::core::Style{}.with_bg(termkit::core::Color::palette(8)).bold();

}  // namespace cofferlens::palette
