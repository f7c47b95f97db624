/*
 * Adapts the core wrapping routine, which works on bare clusters and returns indices, to graphemes
 * that carry a style. Indices are mapped back to the styled input, so each grapheme keeps its
 * style across a break.
 */
#include "termkit/widgets/wrap.hpp"

#include "termkit/core/wrap.hpp"

namespace termkit::widgets {

std::vector<WrappedLine> wrap_graphemes(const std::vector<StyledGrapheme>& input, int width, bool trim) {
    std::vector<core::Grapheme> clusters;
    clusters.reserve(input.size());
    // Clusters must match the input one for one, because the returned indices are used on both.
    for (const StyledGrapheme& g : input) clusters.push_back({g.symbol, g.width});
    std::vector<WrappedLine> out;
    for (const core::WrappedIndices& indices : core::wrap(clusters, width, trim)) {
        WrappedLine& line = out.emplace_back();
        line.reserve(indices.size());
        // A glyph wider than the whole line can never fit, so a one-column ellipsis in its style
        // takes its place: at width 1, a two-column glyph becomes "…".
        for (const std::size_t i : indices)
            line.push_back(core::too_wide(clusters[i], width) ? StyledGrapheme{"…", input[i].style, 1} : input[i]);
    }
    return out;
}

// Joins the symbols and drops the styles, but the result is still sanitised, so an escape
// character comes back as ^[.
std::vector<std::string> wrap_text(std::string_view text, int width, bool trim) {
    std::vector<std::string> out;
    for (const Line& line : Text(text).lines)
        for (const WrappedLine& wrapped : wrap_graphemes(styled_graphemes(line, {}), width, trim)) {
            std::string s;
            for (const auto& g : wrapped) s += g.symbol;
            out.push_back(std::move(s));
        }
    return out;
}

}  // namespace termkit::widgets
