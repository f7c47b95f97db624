// The restore's line in the status row at the widths a terminal has.
#include <gtest/gtest.h>

#include "cofferlens/src/ui/progress_bar.hpp"
#include "termkit/core/text.hpp"

namespace cofferlens::ui {
namespace {

using std::chrono::seconds;

// Checks the text of progress_line for a given width, with the styling dropped by joining the
// spans. The tests cover which parts give way when space is short, how far the bar is filled, and
// the form used when the total is unknown. The spinner glyph passed in shows up only in that last
// form.
std::string plain(const termkit::widgets::Line& line) {
    std::string out;
    for (const auto& span : line.spans) out += span.text;
    return out;
}

constexpr std::uint64_t mib = 1024 * 1024;

TEST(ProgressLine, DropsTheLeastNeededPartsToFit) {
    const app::ProgressFigures half{3 * mib, 6 * mib, 50, 1.5 * mib, seconds(2)};
    struct Case {
        const char* name;
        app::ProgressFigures figures;
        int width;
        std::string text;
    };
    // The text with every part takes 58 columns. At width 60 that leaves 2 beside it, and the hint
    // is dropped although the text alone would fit; at 36 the rate goes too, since 35 columns
    // would leave 1.
    const Case cases[] = {
        {"wide: a bar of 30 and every part", half, 200, "░ 50%  3.0 MiB of 6.0 MiB · 1.5 MiB/s · 2 s left · Esc stops"},
        {"80 columns", half, 80, "50%  3.0 MiB of 6.0 MiB · 1.5 MiB/s · 2 s left · Esc stops"},
        {"the hint goes first", half, 60, "50%  3.0 MiB of 6.0 MiB · 1.5 MiB/s · 2 s left"},
        {"then the time left and the rate", half, 36, "50%  3.0 MiB of 6.0 MiB"},
        {"the end",
         {6 * mib, 6 * mib, 100, 0.0, seconds(0)},
         80,
         "100%  6.0 MiB of 6.0 MiB · 0 B/s · 0 s left · Esc stops"},
    };
    for (const auto& c : cases) {
        const std::string text = plain(progress_line(c.figures, c.width, "⠋"));
        EXPECT_LE(termkit::core::display_width(text), c.width) << c.name << ": " << text;
        EXPECT_TRUE(text.ends_with(c.text)) << c.name << ": " << text;
    }
}

TEST(ProgressLine, TheBarFillsItsShareInEighths) {
    const auto repeat = [](std::string_view cell, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += cell;
        return out;
    };
    struct Case {
        std::uint64_t done;  // of 80 bytes, in the widest bar: 30 cells
        std::string bar;
    };
    // 30 cells hold 240 eighths, so a byte is worth 3: 4 bytes give 12, one full cell and a half,
    // and 79 give 237, 29 cells and five eighths. More than the total stays at a full bar.
    const Case cases[] = {
        {0, repeat("░", 30)},        {4, "█▌" + repeat("░", 28)}, {40, repeat("█", 15) + repeat("░", 15)},
        {79, repeat("█", 29) + "▋"}, {80, repeat("█", 30)},       {120, repeat("█", 30)},
    };
    for (const auto& c : cases) {
        const std::string text = plain(progress_line(app::progress_figures(c.done, 80, std::nullopt), 200, "⠋"));
        EXPECT_TRUE(text.starts_with(c.bar + " ")) << c.done << ": " << text;
    }
}

TEST(ProgressLine, WithoutATotalItCountsWhatIsRestored) {
    const app::ProgressFigures figures{5 * mib, std::nullopt, std::nullopt, 2.0 * mib, std::nullopt};
    EXPECT_EQ(plain(progress_line(figures, 80, "⠋")), "⠋ restored 5.0 MiB · 2.0 MiB/s · Esc stops");
    // The rate would bring the line to 30 columns; without it 18 remain.
    EXPECT_EQ(plain(progress_line(figures, 20, "⠋")), "⠋ restored 5.0 MiB");
}

}  // namespace
}  // namespace cofferlens::ui
