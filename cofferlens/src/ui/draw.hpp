#pragma once
// The browser screen: three panes, a status row and a help row, and the restore pop-ups.

#include <string>
#include <string_view>

#include "cofferlens/src/app/app.hpp"
#include "termkit/core/frame.hpp"
#include "termkit/widgets/block.hpp"
#include "termkit/widgets/list.hpp"

namespace cofferlens::ui {

// Paints the whole screen from the App; only the snapshot list's scroll offset changes.
void draw(termkit::core::Frame& frame, app::App& app);

// A framed pop-up with a yellow border.
termkit::widgets::Block popup_block(std::string title);

// What draw_tree marks besides the names: the Space marks and a comparison's changes.
struct TreeMarkers {
    const app::MarkSet* marks = nullptr;     // a column with "●" on each marked row
    const tree::Changes* changes = nullptr;  // a column with "+", "−" or "M"; removed rows greyed
};

// Items for the visible tree rows [first, last): the markers' columns, indentation and arrow,
// the name (blue with a trailing "/" for directories), and the size in dark grey for files
// whose size is known. Names containing `query` (a search, compared lower-cased) are marked.
std::vector<termkit::widgets::ListItem> draw_tree(const tree::Tree& tree, std::size_t first, std::size_t last,
                                                  std::string_view query = {}, TreeMarkers markers = {});

// The file pane's title for a pane `width` columns wide inside: the snapshot and the sort
// order, or while comparing both snapshots and the counts ("+2 −1 M1"), shortened to fit.
std::string files_title(const app::App& app, int width);

// The spinner frame for a main-loop tick.
std::string_view spinner(std::uint64_t tick);

}  // namespace cofferlens::ui
