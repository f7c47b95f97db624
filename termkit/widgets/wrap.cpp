#include "termkit/widgets/wrap.hpp"

#include <algorithm>
#include <deque>
#include <iterator>
#include <string_view>

namespace termkit::widgets {
namespace {

// Whitespace for wrapping: the white-space code points except NBSP, plus ZWSP. Each of them is a
// cluster of its own, so a grapheme is whitespace exactly when it is one of them.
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

// The word rules below can leave a line over the width in rare runs of trimmed spaces, zero-width
// clusters and a split word (found by fuzzing); this last pass cuts such a line so that the
// width is a guarantee. Every cluster is at most `max` wide by then.
void cut_over_wide(std::vector<WrappedLine>& lines, int max) {
    const auto width_of = [](const WrappedLine& line) {
        int width = 0;
        for (const auto& g : line) width += g.width;
        return width;
    };
    if (std::none_of(lines.begin(), lines.end(), [&](const WrappedLine& l) { return width_of(l) > max; })) return;
    std::vector<WrappedLine> cut;
    for (WrappedLine& line : lines) {
        WrappedLine piece;
        int width = 0;
        for (StyledGrapheme& g : line) {
            if (!piece.empty() && width + g.width > max) {
                cut.push_back(std::move(piece));
                piece.clear();
                width = 0;
            }
            width += g.width;
            piece.push_back(std::move(g));
        }
        cut.push_back(std::move(piece));
    }
    lines = std::move(cut);
}

}  // namespace

std::vector<WrappedLine> wrap_graphemes(const std::vector<StyledGrapheme>& input, int max, bool trim) {
    std::vector<WrappedLine> out;
    WrappedLine line, word;
    std::deque<StyledGrapheme> space;
    int line_width = 0, word_width = 0, space_width = 0;
    bool non_space_before = false;

    for (const StyledGrapheme& input_grapheme : input) {
        // A cluster wider than the whole line (a wide glyph at width 1) shows as "…".
        const bool too_wide = input_grapheme.width > max;
        const StyledGrapheme g = too_wide ? StyledGrapheme{"…", input_grapheme.style, 1} : input_grapheme;
        if (g.width > max) continue;  // no room at all
        bool ws = is_whitespace(g.symbol);
        int w = g.width;

        bool word_found = non_space_before && ws;
        bool empty_line = line.empty();
        bool trimmed_overflow = empty_line && trim && word_width + w > max;
        bool space_overflow = empty_line && trim && space_width + w > max;
        bool untrimmed_overflow = empty_line && !trim && word_width + space_width + w > max;
        if (word_found || trimmed_overflow || space_overflow || untrimmed_overflow) {
            if (!line.empty() || !trim) {
                line.insert(line.end(), space.begin(), space.end());
                line_width += space_width;
            }
            line.insert(line.end(), word.begin(), word.end());
            line_width += word_width;
            space.clear();
            word.clear();
            space_width = word_width = 0;
        }

        bool line_full = line_width >= max;
        // The second test only matters for wide glyphs: without it a two-column glyph could end
        // a line one column past the width.
        int pending = line_width + space_width + word_width;
        bool word_overflow = w > 0 && (pending >= max || pending + w > max);
        if (line_full || word_overflow) {
            int remaining = max - line_width;
            if (remaining < 0) remaining = 0;
            out.push_back(std::move(line));
            line.clear();
            line_width = 0;
            while (!space.empty() && space.front().width <= remaining) {
                remaining -= space.front().width;
                space_width -= space.front().width;
                space.pop_front();
            }
            if (ws && space.empty()) {
                non_space_before = false;
                continue;
            }
        }

        if (ws) {
            space_width += w;
            space.push_back(g);
        } else {
            word_width += w;
            word.push_back(g);
        }
        non_space_before = !ws;
    }
    if (!line.empty() || !trim) line.insert(line.end(), space.begin(), space.end());
    line.insert(line.end(), word.begin(), word.end());
    if (!line.empty()) out.push_back(std::move(line));
    if (out.empty()) out.emplace_back();
    cut_over_wide(out, max);
    return out;
}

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
