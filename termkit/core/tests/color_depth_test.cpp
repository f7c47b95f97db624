/*
 * Checks how a colour count is read from compiled terminfo entries, how that count, TERM,
 * COLORTERM and NO_COLOR settle a colour depth, and how palette colours shrink to fit it. The
 * fixture compiles its own entries with tic and hands them over together with the system
 * directories, so the two lookup tests depend on tic and on installed terminfo data. The downgrade
 * tests need neither: they call the conversion directly, then run the encoder and look for the
 * resulting SGR codes in its bytes.
 */
#include "termkit/core/color_depth.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "termkit/core/encoder.hpp"
#include "termkit/core/terminfo.hpp"
#include "tests/support/process.hpp"

namespace termkit::core {
namespace {

// The system's own terminfo database (ncurses-base) and entries compiled by tic for the formats
// it does not hold: 32-bit numbers (colors beyond 32767) and a type without colours.
class ColorDepthTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so tic is started a single time. In terminfo
    // source an entry begins at the left margin and its capability lines begin with white space,
    // hence the tabs after each newline.
    static void SetUpTestSuite() {
        fixtures::write_file(own_dir() / "src",
                             "test-direct|32-bit colours,\n\tcolors#16777216, pairs#65536,\n"
                             "test-mono|no colours,\n\tam,\n");
        fixtures::run_ok({"tic", "-x", "-o", own_dir().path(), own_dir() / "src"});
    }
    // The directory is made on first use and lives until the program exits, so the setup and both
    // tests see the same compiled entries.
    static fixtures::TempDir& own_dir() {
        static fixtures::TempDir dir{"terminfo"};
        return dir;
    }
    static std::vector<std::filesystem::path> dirs() {
        return {std::filesystem::path(own_dir().path()), "/lib/terminfo", "/usr/share/terminfo"};
    }
};

TEST_F(ColorDepthTest, TerminfoColoursOfRealEntries) {
    struct Case {
        const char* name;
        std::string term;
        std::optional<int> colors;
    };
    // 16777216 is 2 to the power 24, far above the 32767 that a 16-bit terminfo number can hold,
    // so reading test-direct needs the wider format. A missing entry, an entry without colours and
    // an unusable name give the same empty result, so a caller can't tell them apart.
    const std::vector<Case> cases = {
        {"xterm-256color", "xterm-256color", 256},
        {"linux console", "linux", 8},
        {"vt100 has none", "vt100", std::nullopt},
        {"dumb has none", "dumb", std::nullopt},
        {"32-bit number format", "test-direct", 16777216},
        {"compiled without colours", "test-mono", std::nullopt},
        {"unknown type", "no-such-terminal", std::nullopt},
        {"a path is not a type", "../l/linux", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(terminfo_colors(c.term, dirs()), c.colors) << c.name;
}

TEST_F(ColorDepthTest, DepthFromTermColortermAndNoColor) {
    struct Case {
        const char* name;
        std::optional<std::string> term;
        std::optional<std::string> colorterm;
        bool no_color;
        ColorDepth expected;
    };
    // The plain xterm entry alone gives Basic16, and either COLORTERM value lifts it to
    // Palette256, which is also the result for 16777216 colours. A type without colours or without
    // an entry still gets Basic16. Only dumb and NO_COLOR give None here, and both win over a
    // COLORTERM of truecolor.
    const std::vector<Case> cases = {
        {"256-colour terminfo", "xterm-256color", std::nullopt, false, ColorDepth::Palette256},
        {"tmux", "tmux-256color", std::nullopt, false, ColorDepth::Palette256},
        {"COLORTERM truecolor", "xterm", "truecolor", false, ColorDepth::Palette256},
        {"COLORTERM 24bit", "xterm", "24bit", false, ColorDepth::Palette256},
        {"direct colour terminfo", "test-direct", std::nullopt, false, ColorDepth::Palette256},
        {"8-colour xterm", "xterm", std::nullopt, false, ColorDepth::Basic16},
        {"linux console", "linux", std::nullopt, false, ColorDepth::Basic16},
        {"vt100", "vt100", std::nullopt, false, ColorDepth::Basic16},
        {"unknown type", "no-such-terminal", std::nullopt, false, ColorDepth::Basic16},
        {"no TERM", std::nullopt, std::nullopt, false, ColorDepth::Basic16},
        {"dumb", "dumb", "truecolor", false, ColorDepth::None},
        {"NO_COLOR beats everything", "xterm-256color", "truecolor", true, ColorDepth::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detect_color_depth({c.term, c.colorterm, c.no_color, dirs()}), c.expected) << c.name;
    }
}

TEST(ColorDowngrade, PaletteEntriesBecomeTheNearestBasicColour) {
    struct Case {
        const char* name;
        int index;
        int basic;
    };
    // Indexes from 16 to 231 are 16 + 36r + 6g + b with levels 0 to 5, and those from 232 on are
    // greys. So 196 is 16 + 180, full red, and becomes 9; 65 is 16 + 36 + 12 + 1, a green so weak
    // that grey 8 is nearer than green 2. Pure blue, 21, goes to 4 and not to the bright 12.
    const std::vector<Case> cases = {
        {"basic colours stay", 3, 3}, {"bright basic colours stay", 12, 12},
        {"cube red", 196, 9},         {"cube dark green", 28, 2},
        {"cube blue", 21, 4},         {"cube white", 231, 15},
        {"cube black", 16, 0},        {"dark grey ramp", 236, 0},
        {"mid grey ramp", 244, 8},    {"light grey ramp", 252, 7},
        {"muted green", 65, 8},       {"orange", 208, 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(downgrade(Color::palette(static_cast<std::uint8_t>(c.index)), ColorDepth::Basic16),
                  Color::palette(static_cast<std::uint8_t>(c.basic)))
            << c.name;
        EXPECT_EQ(downgrade(Color::palette(static_cast<std::uint8_t>(c.index)), ColorDepth::Palette256),
                  Color::palette(static_cast<std::uint8_t>(c.index)))
            << c.name;
        EXPECT_TRUE(downgrade(Color::palette(static_cast<std::uint8_t>(c.index)), ColorDepth::None).is_default())
            << c.name;
    }
}

// What the terminal receives for a bold red-on-grey cell at each depth.
TEST(ColorDowngrade, EncoderSendsColoursTheTerminalCanShow) {
    struct Case {
        const char* name;
        ColorDepth depth;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // Red 196 becomes basic 9, sent as 91, and grey 236 becomes basic 0, sent as 40. With no
    // colours the attributes remain: bold is already on when cd begins, so only reverse, 7, is
    // added before it.
    const std::vector<Case> cases = {
        {"palette", ColorDepth::Palette256, {"38;5;196", "48;5;236", "1"}, {"91"}},
        {"basic", ColorDepth::Basic16, {"91", "40"}, {"38;5", "48;5"}},
        {"none keeps bold and reverse", ColorDepth::None, {"\x1b[1mab", "\x1b[7mcd"}, {"38;5", "48;5", "91", "40"}},
    };
    for (const auto& c : cases) {
        Buffer frame(4, 1);
        frame.set_string(0, 0, "ab", Style{}.with_fg(Color::palette(196)).with_bg(Color::palette(236)).bold());
        frame.set_string(2, 0, "cd", Style{}.with(Attr::Bold).with(Attr::Reverse));
        Encoder encoder(false, c.depth);
        std::string out;
        encoder.encode(frame, std::nullopt, out);
        for (const auto& s : c.present) EXPECT_NE(out.find(s), std::string::npos) << c.name << ": " << s;
        for (const auto& s : c.absent) EXPECT_EQ(out.find(s), std::string::npos) << c.name << ": " << s;
        EXPECT_NE(out.find("ab"), std::string::npos) << c.name;
    }
}

}  // namespace
}  // namespace termkit::core
