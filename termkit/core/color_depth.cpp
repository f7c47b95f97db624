/*
 * Works out how many colours the terminal shows and reduces palette colours to match. of_process()
 * gathers the environment into a plain struct, detect_color_depth() decides from that struct and
 * terminfo, and downgrade() applies the depth to one colour. The mapping to the 16 basic colours
 * is a table computed at compile time, so a downgrade costs one lookup.
 */
#include "termkit/core/color_depth.hpp"

#include <array>
#include <cstdlib>

#include "termkit/core/terminfo.hpp"

namespace termkit::core {
namespace {

struct Rgb {
    int r, g, b;
};

// xterm's defaults for the 16 basic colours.
constexpr std::array<Rgb, 16> basic = {{{0, 0, 0},
                                        {205, 0, 0},
                                        {0, 205, 0},
                                        {205, 205, 0},
                                        {0, 0, 238},
                                        {205, 0, 205},
                                        {0, 205, 205},
                                        {229, 229, 229},
                                        {127, 127, 127},
                                        {255, 0, 0},
                                        {0, 255, 0},
                                        {255, 255, 0},
                                        {92, 92, 255},
                                        {255, 0, 255},
                                        {0, 255, 255},
                                        {255, 255, 255}}};

// Expects 0 to 255: 16 basic colours, a 6x6x6 cube from 16, and a grey ramp from 232. Index 208 is
// cube offset 192, with steps 5, 2 and 0, hence (255, 135, 0).
constexpr Rgb palette_rgb(int index) {
    if (index < 16) return basic[static_cast<std::size_t>(index)];
    if (index >= 232) {
        const int level = 8 + 10 * (index - 232);
        return {level, level, level};
    }
    constexpr int steps[6] = {0, 95, 135, 175, 215, 255};
    const int cube = index - 16;
    return {steps[cube / 36], steps[cube / 6 % 6], steps[cube % 6]};
}

// Compares squared RGB distances; on a tie the lower index wins. Index 208 goes to 3, at distance
// 7400, ahead of 11 at 14400. The basic colours are all different, so 0 to 15 map to themselves.
constexpr std::uint8_t nearest_basic(int index) {
    const Rgb c = palette_rgb(index);
    std::uint8_t best = 0;
    long best_distance = -1;
    for (std::size_t i = 0; i < basic.size(); ++i) {
        const long dr = c.r - basic[i].r, dg = c.g - basic[i].g, db = c.b - basic[i].b;
        const long distance = dr * dr + dg * dg + db * db;
        if (best_distance < 0 || distance < best_distance) {
            best_distance = distance;
            best = static_cast<std::uint8_t>(i);
        }
    }
    return best;
}

constexpr std::array<std::uint8_t, 256> basic_of = [] {
    std::array<std::uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) table[static_cast<std::size_t>(i)] = nearest_basic(i);
    return table;
}();

// Keeps an unset variable apart from one set to an empty string, which the NO_COLOR test depends
// on.
std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

}  // namespace

TerminalEnvironment TerminalEnvironment::of_process() {
    const auto no_color = variable("NO_COLOR");
    return {variable("TERM"), variable("COLORTERM"), no_color && !no_color->empty(), terminfo_directories()};
}

ColorDepth detect_color_depth(const TerminalEnvironment& env) {
    // Comes first so that a wish for no colours wins over COLORTERM.
    if (env.no_color || env.term == "dumb") return ColorDepth::None;
    if (env.colorterm == "truecolor" || env.colorterm == "24bit") return ColorDepth::Palette256;
    if (!env.term) return ColorDepth::Basic16;
    const auto colors = terminfo_colors(*env.term, env.terminfo_dirs);
    return colors && *colors >= 256 ? ColorDepth::Palette256 : ColorDepth::Basic16;
}

Color downgrade(Color color, ColorDepth depth) {
    // The default colour returns here, so the table lookup below sees only palette entries.
    if (color.is_default() || depth == ColorDepth::Palette256) return color;
    if (depth == ColorDepth::None) return Color();
    return Color::palette(basic_of[color.index()]);
}

}  // namespace termkit::core
