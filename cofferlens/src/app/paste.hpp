#pragma once
// Pasted text in the prompts. Bracketed paste is on only while a prompt is open, so a paste
// reaches the program as text there and as keys nowhere: a pasted line break or `y` can never
// answer a question.

#include <string_view>

namespace cofferlens::app {

class App;

// Whether a prompt takes typed text now (the restore target, the find pattern, the search).
bool takes_paste(const App& app);

// Inserts `text` at the cursor of the open prompt, literally, with its line breaks dropped;
// nothing happens when no prompt is open.
void on_paste(App& app, std::string_view text);

}  // namespace cofferlens::app
