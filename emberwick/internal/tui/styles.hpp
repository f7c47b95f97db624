#pragma once
// The dashboard's palette and styles. The shared styles are built once and only read; the
// per-render ones depend on the terminal width.

#include <cstdint>

#include "termkit/elm/style.hpp"

namespace emberwick::tui {

// Entries of the 256-colour palette.
inline constexpr std::uint8_t colorBorder = 28;
inline constexpr std::uint8_t colorBanner = 46;
inline constexpr std::uint8_t colorPrimary = 40;
inline constexpr std::uint8_t colorBarTrack = 22;
inline constexpr std::uint8_t colorMuted = 65;
inline constexpr std::uint8_t colorWarn = 214;
inline constexpr std::uint8_t colorError = 160;
inline constexpr std::uint8_t colorActiveTabText = 16;

struct Styles {
    termkit::elm::Style panelStyle;
    termkit::elm::Style bannerStyle;
    termkit::elm::Style labelStyle;
    termkit::elm::Style activeTabStyle;
    termkit::elm::Style inactiveTabStyle;
    termkit::elm::Style valueStyle;
    termkit::elm::Style warnStyle;
    termkit::elm::Style errorStyle;
    termkit::elm::Style mutedStyle;
    termkit::elm::Style barFilledStyle;
    termkit::elm::Style barEmptyStyle;
};

// The shared styles, built on first use.
const Styles& styles();

termkit::elm::Style messageBoxStyle();
// The panel style as wide as the terminal allows (its border takes the remaining columns).
termkit::elm::Style widePanelStyle(int terminalWidth);

// `raw` (sanitised) as one span in the text attributes of `style`.
termkit::elm::StyledText styled(const termkit::elm::Style& style, std::string_view raw);
// The same for one line of outside text: a line break in it is shown, not obeyed.
termkit::elm::StyledText styledLine(const termkit::elm::Style& style, std::string_view raw);

}  // namespace emberwick::tui
