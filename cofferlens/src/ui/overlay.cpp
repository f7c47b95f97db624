#include "cofferlens/src/ui/overlay.hpp"

#include <algorithm>
#include <string>

#include "cofferlens/src/app/palette.hpp"
#include "cofferlens/src/ui/draw.hpp"
#include "termkit/widgets/clear.hpp"
#include "termkit/widgets/list.hpp"
#include "termkit/widgets/paragraph.hpp"
#include "termkit/widgets/wrap.hpp"

namespace cofferlens::ui {
namespace {

using termkit::core::Rect;
using termkit::widgets::Alignment;
using termkit::widgets::Block;
using termkit::widgets::Line;

// "12–30 of 45" once the content does not fit.
std::string position_text(std::size_t offset, std::size_t page, std::size_t rows) {
    if (rows <= page) return {};
    const std::size_t last = std::min(rows, offset + page);
    return " " + std::to_string(offset + 1) + "–" + std::to_string(last) + " of " + std::to_string(rows) + " ";
}

std::size_t wrapped_rows(const std::vector<Line>& lines, int width) {
    std::size_t rows = 0;
    for (const Line& line : lines) {
        rows += termkit::widgets::wrap_graphemes(termkit::widgets::styled_graphemes(line, {}), width, false).size();
    }
    return rows;
}

}  // namespace

void draw_overlay(termkit::core::Frame& frame, Rect area, app::Overlay& overlay) {
    const int margin_x = area.width >= 40 ? 2 : 0;
    const int margin_y = area.height >= 12 ? 1 : 0;
    const Rect rect{area.x + margin_x, area.y + margin_y, std::max(area.width - 2 * margin_x, 0),
                    std::max(area.height - 2 * margin_y, 0)};
    Block block = popup_block(overlay.title);
    const Rect inner = block.inner(rect);
    overlay.area = inner;
    overlay.scroll.page = static_cast<std::size_t>(std::max(inner.height, 1));
    overlay.rows = overlay.selectable ? overlay.lines.size() : wrapped_rows(overlay.lines, std::max(inner.width, 1));
    if (overlay.selectable) {
        if (!overlay.lines.empty()) overlay.selected = std::min(overlay.selected, overlay.lines.size() - 1);
        app::keep_in_view(overlay.scroll, overlay.selected, overlay.rows);
    } else {
        // The selected row of a text is its first row shown: the view keeps it at the top.
        app::keep_in_view(overlay.scroll, overlay.scroll.offset, overlay.rows);
    }
    const std::string position = position_text(overlay.scroll.offset, overlay.scroll.page, overlay.rows);
    if (!position.empty()) block = block.title(Line(position), Alignment::Right);
    block = block.title(Line(overlay.selectable ? " Enter open · Esc close " : " Esc close "), Alignment::Right,
                        Block::TitlePosition::Bottom);

    frame.render_widget(termkit::widgets::Clear{}, rect);
    if (overlay.selectable) {
        const std::size_t first = overlay.scroll.offset;
        const std::size_t last = std::min(overlay.lines.size(), first + overlay.scroll.page);
        std::vector<termkit::widgets::ListItem> items;
        items.reserve(last - first);
        for (std::size_t i = first; i < last; ++i) items.emplace_back(overlay.lines[i]);
        termkit::widgets::ListState state;
        if (!items.empty()) state.select(overlay.selected - first);
        frame.render_stateful_widget(
            termkit::widgets::List(std::move(items)).block(block).highlight_style(palette::highlight), rect, state);
        return;
    }
    frame.render_widget(termkit::widgets::Paragraph(termkit::widgets::Text(overlay.lines))
                            .block(block)
                            .wrap(termkit::widgets::Wrap{})
                            .scroll(static_cast<int>(overlay.scroll.offset)),
                        rect);
}

}  // namespace cofferlens::ui
