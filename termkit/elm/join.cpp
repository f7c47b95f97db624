/*
 * Merges blocks into one by copying their spans line by line and filling the gaps with unstyled
 * spaces. Both joins measure first, so padTo can bring every output line to a common width.
 */
#include "termkit/elm/join.hpp"

#include <algorithm>

namespace termkit::elm {
namespace {

// Only ever widens: a line already at or past `columns` stays as it is.
void padTo(Line& line, int columns) {
    const int missing = columns - lineWidth(line);
    if (missing > 0) line.push_back({std::string(static_cast<std::size_t>(missing), ' '), {}, missing});
}

}  // namespace

StyledText joinHorizontal(std::span<const StyledText> blocks) {
    if (blocks.empty()) return {};
    int height = 0;
    for (const auto& block : blocks) height = std::max(height, block.height());
    std::vector<Line> out(static_cast<std::size_t>(height));
    for (const auto& block : blocks) {
        const int block_width = block.width();
        for (int row = 0; row < height; ++row) {
            auto& line = out[static_cast<std::size_t>(row)];
            // Measured before this block's spans go in. With blocks 3 and 2 columns wide, the
            // second starts at 3 and its rows are padded to 5, even where it has no line, which
            // keeps later blocks in their column.
            const int start = lineWidth(line);
            if (row < block.height()) {
                const auto& source = block.lines()[static_cast<std::size_t>(row)];
                line.insert(line.end(), source.begin(), source.end());
            }
            padTo(line, start + block_width);
        }
    }
    return StyledText::fromLines(std::move(out));
}

StyledText joinVertical(std::span<const StyledText> blocks) {
    if (blocks.empty()) return {};
    int widest = 0;
    for (const auto& block : blocks) widest = std::max(widest, block.width());
    std::vector<Line> out;
    for (const auto& block : blocks) {
        for (Line line : block.lines()) {
            padTo(line, widest);
            out.push_back(std::move(line));
        }
    }
    return StyledText::fromLines(std::move(out));
}

}  // namespace termkit::elm
