#include "termkit/core/wrap.hpp"

#include <algorithm>
#include <deque>
#include <iterator>

namespace termkit::core {
namespace {

// Whitespace for wrapping: the white-space code points except NBSP, plus ZWSP. Each of them is a
// cluster of its own, so a cluster is whitespace exactly when it is one of them.
bool is_whitespace(std::string_view s) {
    static constexpr std::string_view spaces[] = {
        " ",
        "\t",
        "\xE1\x9A\x80",
        "\xE2\x80\x80",
        "\xE2\x80\x81",
        "\xE2\x80\x82",
        "\xE2\x80\x83",
        "\xE2\x80\x84",
        "\xE2\x80\x85",
        "\xE2\x80\x86",
        "\xE2\x80\x87",
        "\xE2\x80\x88",
        "\xE2\x80\x89",
        "\xE2\x80\x8A",
        "\xE2\x80\x8B",
        "\xE2\x80\xA8",
        "\xE2\x80\xA9",
        "\xE2\x80\xAF",
        "\xE2\x81\x9F",
        "\xE3\x80\x80",
    };
    return std::find(std::begin(spaces), std::end(spaces), s) != std::end(spaces);
}

}  // namespace

std::vector<WrappedIndices> wrap(std::span<const Grapheme> clusters, int max, bool trim) {
    std::vector<WrappedIndices> out;
    if (max < 1) return {WrappedIndices{}};
    WrappedIndices line, word;
    std::deque<std::size_t> space;
    int line_width = 0, word_width = 0, space_width = 0;
    bool non_space_before = false;
    const auto width_of = [&](std::size_t i) { return too_wide(clusters[i], max) ? 1 : clusters[i].width; };

    for (std::size_t i = 0; i < clusters.size(); ++i) {
        const bool ws = is_whitespace(clusters[i].text);
        const int w = width_of(i);

        // A line that holds only zero-width clusters is still at its start: treating it as
        // begun let a word grow past the width behind it.
        const bool line_start = line_width == 0;
        const bool word_found = non_space_before && ws;
        const bool trimmed_overflow = line_start && trim && word_width + w > max;
        const bool space_overflow = line_start && trim && space_width + w > max;
        const bool untrimmed_overflow = line_start && !trim && word_width + space_width + w > max;
        if (word_found || trimmed_overflow || space_overflow || untrimmed_overflow) {
            if (!line_start || !trim) {
                line.insert(line.end(), space.begin(), space.end());
                line_width += space_width;
            }
            line.insert(line.end(), word.begin(), word.end());
            line_width += word_width;
            space.clear();
            word.clear();
            space_width = word_width = 0;
        }

        const bool line_full = line_width >= max;
        // The second test only matters for wide glyphs: without it a two-column glyph could end
        // a line one column past the width.
        const int pending = line_width + space_width + word_width;
        const bool word_overflow = w > 0 && (pending >= max || pending + w > max);
        if (line_full || word_overflow) {
            int remaining = std::max(max - line_width, 0);
            out.push_back(std::move(line));
            line.clear();
            line_width = 0;
            while (!space.empty() && width_of(space.front()) <= remaining) {
                remaining -= width_of(space.front());
                space_width -= width_of(space.front());
                space.pop_front();
            }
            if (ws && space.empty()) {
                non_space_before = false;
                continue;
            }
        }

        if (ws) {
            space_width += w;
            space.push_back(i);
        } else {
            word_width += w;
            word.push_back(i);
        }
        non_space_before = !ws;
    }
    if (line_width > 0 || !trim) line.insert(line.end(), space.begin(), space.end());
    line.insert(line.end(), word.begin(), word.end());
    if (!line.empty()) out.push_back(std::move(line));
    if (out.empty()) out.emplace_back();
    return out;
}

}  // namespace termkit::core
