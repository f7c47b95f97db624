#include "cofferlens/src/ui/prompt_view.hpp"

#include <algorithm>

#include "termkit/core/text.hpp"
#include "termkit/core/truncate.hpp"

namespace cofferlens::ui {
namespace {

constexpr std::string_view ellipsis = "…";

}  // namespace

PromptView prompt_view(std::string_view text, std::size_t cursor, int width) {
    if (width <= 0) return {};
    // Sanitising a start of the text gives a start of the sanitised text (the cursor is on a
    // character boundary), so both halves are measured on what is drawn.
    const std::string all = termkit::core::sanitize(text);
    const std::string before = termkit::core::sanitize(text.substr(0, std::min(cursor, text.size())));
    const std::string_view after = std::string_view(all).substr(std::min(before.size(), all.size()));
    const int before_width = termkit::core::display_width(before);
    if (before_width < width) return {termkit::core::truncate(all, width), before_width};
    // Scrolled: "…", the end of the text before the cursor, then the cursor's own column.
    const int marker = width >= 2 ? 1 : 0;
    const int room = width - 1 - marker;
    const auto clusters = termkit::core::graphemes(before);
    std::size_t start = before.size();
    int tail_width = 0;
    for (auto it = clusters.rbegin(); it != clusters.rend(); ++it) {
        if (tail_width + it->width > room) break;
        tail_width += it->width;
        start -= it->text.size();
    }
    std::string shown = marker > 0 ? std::string(ellipsis) : std::string();
    shown += before.substr(start);
    const int used = marker + tail_width;
    shown += termkit::core::truncate(after, width - used);
    return {std::move(shown), used};
}

}  // namespace cofferlens::ui
