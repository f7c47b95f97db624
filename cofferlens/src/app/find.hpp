#pragma once
// `F`: finding files by name in every snapshot with `restic find`, and opening a result.

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cofferlens/src/restic/records.hpp"
#include "termkit/core/event.hpp"

namespace cofferlens::app {

class App;

struct FindPrompt {
    std::string input;
    std::size_t cursor = 0;  // byte offset on a character boundary
};
struct FindRunning {
    std::string pattern;
};
struct FindIdle {};
using FindState = std::variant<FindIdle, FindPrompt, FindRunning>;

// Key F: opens the pattern prompt (or says why not).
void start_find_prompt(App& app);

// A key while the prompt is open: editing, Enter starts the search in the background, Esc
// closes it.
void find_prompt_key(App& app, const termkit::core::KeyEvent& key);

// Esc while restic runs: stops it.
void cancel_find(App& app);

// The results arrived: they open in a list overlay, newest snapshot first.
void show_found(App& app, const std::string& pattern, std::vector<restic::FoundNode> found);

// Enter on a result: selects its snapshot and, once that tree is shown, the path.
void open_found(App& app, std::size_t index);

// Called whenever a tree is shown: selects the path a chosen result waits for.
void select_pending_path(App& app);

}  // namespace cofferlens::app
