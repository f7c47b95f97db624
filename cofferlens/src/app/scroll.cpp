/*
 * Keeps a list's selection and scroll offset in step. A key first goes through moved_index, which
 * turns it into a new row by way of stepped; keep_in_view then fits the offset to that row.
 * Nothing is stored here: the caller holds the selection and the Scroll, and the page size comes
 * from it.
 */
#include "cofferlens/src/app/scroll.hpp"

#include <algorithm>

namespace cofferlens::app {

using termkit::core::KeyCode;
using termkit::core::Mod;

void keep_in_view(Scroll& scroll, std::size_t selected, std::size_t count) {
    const std::size_t page = std::max<std::size_t>(scroll.page, 1);
    if (selected < scroll.offset) scroll.offset = selected;
    // With offset 0, a page of 5 and row 7 selected, the offset becomes 3, so row 7 is the last
    // one shown.
    if (selected >= scroll.offset + page) scroll.offset = selected + 1 - page;
    // A list that shrank (a collapse, a resize) shows a full last page rather than blank rows.
    const std::size_t last_start = count > page ? count - page : 0;
    scroll.offset = std::min(scroll.offset, last_start);
}

std::size_t stepped(std::size_t current, long long step, std::size_t count) {
    const auto last = static_cast<long long>(count) - 1;
    // Signed arithmetic lets the sum fall below zero before the clamp: row 2 with step -5 gives
    // -3, hence row 0.
    return static_cast<std::size_t>(std::clamp(static_cast<long long>(current) + step, 0LL, last));
}

std::optional<std::size_t> moved_index(const termkit::core::KeyEvent& key, std::size_t current, std::size_t count,
                                       std::size_t page) {
    if (count == 0 || has(key.mods, Mod::Ctrl) || has(key.mods, Mod::Alt)) return std::nullopt;
    const auto page_step = static_cast<long long>(std::max<std::size_t>(page, 1));
    switch (key.code) {
        case KeyCode::Up: return stepped(current, -1, count);
        case KeyCode::Down: return stepped(current, +1, count);
        case KeyCode::PageUp: return stepped(current, -page_step, count);
        case KeyCode::PageDown: return stepped(current, +page_step, count);
        case KeyCode::Home: return 0;
        case KeyCode::End: return count - 1;
        // Characters are told apart by key.ch in the second switch.
        case KeyCode::Char: break;
        default: return std::nullopt;
    }
    switch (key.ch) {
        case U'k': return stepped(current, -1, count);
        case U'j': return stepped(current, +1, count);
        case U'g': return 0;
        case U'G': return count - 1;
        default: return std::nullopt;
    }
}

}  // namespace cofferlens::app
