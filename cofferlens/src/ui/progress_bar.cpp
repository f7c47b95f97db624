#include "cofferlens/src/ui/progress_bar.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cofferlens/src/app/format.hpp"
#include "cofferlens/src/app/palette.hpp"
#include "termkit/core/text.hpp"

namespace cofferlens::ui {
namespace {

using termkit::widgets::Line;
using termkit::widgets::Span;

constexpr int widest_bar = 30;
constexpr int narrowest_bar = 10;
constexpr std::string_view hint = "Esc stops";

std::string rate_text(double bytes_per_second) {
    return app::size_text(static_cast<std::uint64_t>(std::llround(bytes_per_second))) + "/s";
}

// `cells` columns, the first `fraction` of them filled in eighths of a cell.
std::vector<Span> bar(double fraction, int cells) {
    static constexpr std::string_view eighths[] = {"", "▏", "▎", "▍", "▌", "▋", "▊", "▉"};
    const int filled_eighths = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * cells * 8);
    std::string filled;
    for (int i = 0; i < filled_eighths / 8; ++i) filled += "█";
    filled += eighths[filled_eighths % 8];
    const int used = filled_eighths / 8 + (filled_eighths % 8 > 0 ? 1 : 0);
    std::string empty;
    for (int i = used; i < cells; ++i) empty += "░";
    return {Span(std::move(filled), palette::green), Span(std::move(empty), palette::dark_grey)};
}

}  // namespace

Line progress_line(const app::ProgressFigures& figures, int width, std::string_view spinner) {
    // The parts after the bar and the share, most important first.
    std::vector<std::string> parts;
    std::string amount = app::size_text(figures.done);
    if (figures.total) amount += " of " + app::size_text(*figures.total);
    parts.push_back(figures.total ? amount : "restored " + amount);
    if (figures.bytes_per_second) parts.push_back(rate_text(*figures.bytes_per_second));
    if (figures.left && figures.total) parts.push_back(app::duration_text(*figures.left) + " left");
    parts.emplace_back(hint);

    const auto joined = [&parts] {
        std::string out;
        for (const auto& part : parts) out += (out.empty() ? "" : " · ") + part;
        return out;
    };
    if (!figures.percent) {
        std::string text = std::string(spinner) + " " + joined();
        while (termkit::core::display_width(text) > width && parts.size() > 1) {
            parts.pop_back();
            text = std::string(spinner) + " " + joined();
        }
        return Line(std::move(text), palette::yellow);
    }
    const std::string share = " " + std::to_string(*figures.percent) + "%  ";
    std::string rest = joined();
    int bar_width = width - termkit::core::display_width(share) - termkit::core::display_width(rest);
    while (bar_width < narrowest_bar && parts.size() > 1) {
        parts.pop_back();
        rest = joined();
        bar_width = width - termkit::core::display_width(share) - termkit::core::display_width(rest);
    }
    const double fraction = figures.total ? static_cast<double>(std::min(figures.done, *figures.total)) /
                                                static_cast<double>(*figures.total)
                                          : 0.0;
    std::vector<Span> spans = bar(fraction, std::clamp(bar_width, 0, widest_bar));
    spans.emplace_back(share, palette::yellow.bold());
    spans.emplace_back(std::move(rest), palette::yellow);
    return Line(std::move(spans));
}

}  // namespace cofferlens::ui
