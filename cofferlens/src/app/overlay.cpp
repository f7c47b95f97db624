/*
 * Applies movement keys and wheel steps to an overlay in one of two ways: a selectable one moves
 * its selected row and then scrolls to keep it in view, while any other moves the scroll offset
 * itself. Closing and choosing are only reported to the caller.
 */
#include "cofferlens/src/app/overlay.hpp"

#include <algorithm>

namespace cofferlens::app {
namespace {

// Offsets a text can take: up to the one that shows its last row at the bottom.
std::size_t offset_count(const Overlay& overlay) {
    const std::size_t rows = std::max(overlay.rows, overlay.lines.size());
    // 30 rows with a page of 10 give 21 offsets, 0 to 20. When everything fits, offset 0 is the
    // only one.
    return rows > overlay.scroll.page ? rows - overlay.scroll.page + 1 : 1;
}

}  // namespace

OverlayAction overlay_key(Overlay& overlay, const termkit::core::KeyEvent& key) {
    using termkit::core::KeyCode;
    if (key.code == KeyCode::Esc) return OverlayAction::Close;
    if (overlay.selectable) {
        // Enter on an empty list falls through, so Choose always comes with a row to choose.
        if (key.code == KeyCode::Enter && !overlay.lines.empty()) return OverlayAction::Choose;
        if (const auto to = moved_index(key, overlay.selected, overlay.lines.size(), overlay.scroll.page)) {
            overlay.selected = *to;
            keep_in_view(overlay.scroll, overlay.selected, overlay.lines.size());
        }
        return OverlayAction::None;
    }
    if (const auto to = moved_index(key, overlay.scroll.offset, offset_count(overlay), overlay.scroll.page)) {
        overlay.scroll.offset = *to;
    }
    return OverlayAction::None;
}

void scroll_overlay(Overlay& overlay, long long step) {
    if (overlay.selectable) {
        if (overlay.lines.empty()) return;
        overlay.selected = stepped(overlay.selected, step, overlay.lines.size());
        keep_in_view(overlay.scroll, overlay.selected, overlay.lines.size());
        return;
    }
    overlay.scroll.offset = stepped(overlay.scroll.offset, step, offset_count(overlay));
}

}  // namespace cofferlens::app
