#pragma once
// `/` search in the shown tree: the one-line prompt, jumping to matches, n / N.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cofferlens/src/tree/tree.hpp"
#include "termkit/core/event.hpp"

namespace cofferlens::app {

class App;

struct Search {
    std::string query;
    bool editing = true;  // the prompt is open; Enter keeps the position, Esc goes back
    std::vector<tree::NodeIndex> matches;
    // Where the search began, restored by Esc, and the directories the current match opened.
    std::optional<tree::NodeIndex> origin;
    std::size_t origin_offset = 0;
    std::vector<tree::NodeIndex> opened;
};

// Key /: opens the prompt on the shown tree (and gives the file pane the focus).
void start_search(App& app);

// A key while the prompt is open.
void search_key(App& app, const termkit::core::KeyEvent& key);

// Keys n and N after a search: the next or previous match over the whole tree, wrapping
// around with a note in the status line. False when there is no search to continue.
bool search_next(App& app, bool backwards);

}  // namespace cofferlens::app
