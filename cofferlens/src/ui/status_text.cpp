#include "cofferlens/src/ui/status_text.hpp"

#include "termkit/core/text.hpp"
#include "termkit/core/truncate.hpp"

namespace cofferlens::ui {

std::string status_text(std::string_view message, int width, bool in_full_under_e) {
    while (message.ends_with('\n')) message.remove_suffix(1);
    const std::size_t end = message.find('\n');
    const std::string first = termkit::core::sanitize(message.substr(0, end));
    const bool more = end != std::string_view::npos || termkit::core::display_width(first) > width;
    if (!more || !in_full_under_e) return termkit::core::truncate(first, width);
    const int hint_width = termkit::core::display_width(full_error_hint);
    return termkit::core::truncate(first, width - hint_width) + std::string(full_error_hint);
}

}  // namespace cofferlens::ui
