#pragma once
// How many colours the terminal shows, and colours brought down to that.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "termkit/core/style.hpp"

namespace termkit::core {

// The toolkit's colours are palette entries, so a truecolor terminal counts as Palette256.
enum class ColorDepth { None, Basic16, Palette256 };

struct TerminalEnvironment {
    std::optional<std::string> term;       // TERM
    std::optional<std::string> colorterm;  // COLORTERM
    bool no_color = false;                 // NO_COLOR set and not empty
    std::vector<std::filesystem::path> terminfo_dirs;

    static TerminalEnvironment of_process();
};

// NO_COLOR and TERM=dumb: no colours. COLORTERM=truecolor/24bit or terminfo colors >= 256: the
// whole palette. Anything else (8 or 16 colours, a type without colours in terminfo such as
// vt100, an unknown type): the 16 basic colours, which every colour terminal emulator shows.
ColorDepth detect_color_depth(const TerminalEnvironment& env);

// `color` as a terminal of `depth` can show it: the nearest basic colour for a palette entry
// above 15 on Basic16, the default colour on None.
Color downgrade(Color color, ColorDepth depth);

}  // namespace termkit::core
