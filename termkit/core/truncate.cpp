/*
 * Shortens text to a number of columns by whole clusters, and pads it. truncate, which fit builds
 * on, keeps the start, while elide_middle keeps both ends. The helpers add up cluster widths until
 * the next one would not fit and return a byte count, which can index the original text because
 * the clusters cover it without gaps.
 */
#include "termkit/core/truncate.hpp"

#include <vector>

#include "termkit/core/text.hpp"

namespace termkit::core {
namespace {

constexpr std::string_view ellipsis = "…";

// The bytes of the clusters from the start that fit in `columns`, and their width.
struct Cut {
    std::size_t bytes = 0;
    int width = 0;
};

// Stops at the first cluster that does not fit, even if a narrower one follows, so the result is
// one unbroken start.
Cut head_within(const std::vector<Grapheme>& clusters, int columns) {
    Cut cut;
    for (const auto& g : clusters) {
        if (cut.width + g.width > columns) break;
        cut.width += g.width;
        cut.bytes += g.text.size();
    }
    return cut;
}

Cut tail_within(const std::vector<Grapheme>& clusters, int columns) {
    Cut cut;
    for (auto it = clusters.rbegin(); it != clusters.rend(); ++it) {
        if (cut.width + it->width > columns) break;
        cut.width += it->width;
        cut.bytes += it->text.size();
    }
    return cut;
}

int total_width(const std::vector<Grapheme>& clusters) {
    int width = 0;
    for (const auto& g : clusters) width += g.width;
    return width;
}

}  // namespace

std::string truncate(std::string_view text, int columns) {
    if (columns <= 0) return {};
    const auto clusters = graphemes(text);
    if (total_width(clusters) <= columns) return std::string(text);
    // One column is kept for the ellipsis: "abcdef" in 4 columns becomes "abc…".
    const Cut head = head_within(clusters, columns - 1);
    return std::string(text.substr(0, head.bytes)) + std::string(ellipsis);
}

std::string fit(std::string_view text, int columns, Align align) {
    std::string cut = truncate(text, columns);
    // Measured again because a cut may fall short: two wide characters in 2 columns leave just
    // "…", so one space is added.
    const int width = display_width(cut);
    if (width >= columns) return cut;
    const std::string padding(static_cast<std::size_t>(columns - width), ' ');
    return align == Align::Left ? cut + padding : padding + cut;
}

std::string elide_middle(std::string_view text, int columns) {
    if (columns <= 0) return {};
    const auto clusters = graphemes(text);
    if (total_width(clusters) <= columns) return std::string(text);
    // Ten narrow characters in 6 columns leave room for 5: 2 at the start and 3 at the end. Both
    // parts together stay narrower than the text, so they cannot overlap.
    const int room = columns - 1;
    const Cut head = head_within(clusters, room / 2);
    // Columns the start could not use (a wide character at its edge) go to the end.
    const Cut tail = tail_within(clusters, room - head.width);
    return std::string(text.substr(0, head.bytes)) + std::string(ellipsis) +
           std::string(text.substr(text.size() - tail.bytes));
}

}  // namespace termkit::core
