/*
 * Flattens the spans of a line into clusters, lets core::wrap choose the breaks as lists of
 * indices, and rebuilds spans from those.
 */
#include "termkit/elm/wrap.hpp"

#include "termkit/core/text.hpp"
#include "termkit/core/wrap.hpp"

namespace termkit::elm {

std::vector<Line> wrapLine(const Line& line, int limit) {
    std::vector<core::Grapheme> clusters;
    // Entry i is the style of clusters[i]; the pointers lead into `line`, so no style is copied
    // until a span is built.
    std::vector<const SpanStyle*> styles;
    for (const auto& span : line) {
        for (const auto& glyph : core::graphemes(span.text)) {
            clusters.push_back(glyph);
            styles.push_back(&span.style);
        }
    }
    std::vector<Line> out;
    for (const core::WrappedIndices& indices : core::wrap(clusters, limit, false)) {
        Line& wrapped = out.emplace_back();
        for (const std::size_t i : indices) {
            // The ellipsis counts as one column and keeps the style of the cluster it replaces, as
            // for a two-column glyph at limit 1.
            const bool ellipsis = core::too_wide(clusters[i], limit);
            const std::string_view text = ellipsis ? "…" : clusters[i].text;
            const int width = ellipsis ? 1 : clusters[i].width;
            // Neighbours of one style stay one span.
            if (!wrapped.empty() && wrapped.back().style == *styles[i]) {
                wrapped.back().text += text;
                wrapped.back().width += width;
            } else {
                wrapped.push_back({std::string(text), *styles[i], width});
            }
        }
    }
    return out;
}

}  // namespace termkit::elm
