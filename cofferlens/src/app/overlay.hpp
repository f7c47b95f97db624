#pragma once
// A pop-up drawn over the panes: a title and lines that scroll, and for lists a selected row.
// Its keys: the movement keys of every list, Esc closes, Enter chooses a row of a list.

#include <cstddef>
#include <string>
#include <vector>

#include "cofferlens/src/app/scroll.hpp"
#include "termkit/core/event.hpp"
#include "termkit/core/rect.hpp"
#include "termkit/widgets/text.hpp"

namespace cofferlens::app {

// What the overlay shows, which decides what choosing a row does.
enum class OverlayKind { Help, Text, Error, FindResults };

struct Overlay {
    OverlayKind kind = OverlayKind::Text;
    std::string title;
    std::vector<termkit::widgets::Line> lines;  // outside text already sanitised or drawn so
    bool selectable = false;                    // a highlighted row moves instead of the view
    std::size_t selected = 0;
    // Written back by the drawing: the rows shown (wrapped text can have more rows than lines),
    // the offset into them and the page height, and the inner area for mouse hits.
    Scroll scroll;
    std::size_t rows = 0;
    termkit::core::Rect area;
};

enum class OverlayAction { None, Close, Choose };

// Applies one key; the caller closes the overlay on Close and acts on the selected row on
// Choose.
OverlayAction overlay_key(Overlay& overlay, const termkit::core::KeyEvent& key);

// The wheel: moves the selection of a list, or the view of a text, by `step` rows.
void scroll_overlay(Overlay& overlay, long long step);

}  // namespace cofferlens::app
