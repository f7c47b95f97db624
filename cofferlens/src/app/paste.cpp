#include "cofferlens/src/app/paste.hpp"

#include <string>

#include "cofferlens/src/app/app.hpp"
#include "cofferlens/src/app/search.hpp"
#include "support/utf8.hpp"

namespace cofferlens::app {
namespace {

// The pasted text without its line breaks (the decoder gives each as '\n').
std::string one_line(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c != '\n') out += c;
    }
    return out;
}

void insert(std::string& input, std::size_t& cursor, const std::string& text) {
    input.insert(cursor, text);
    cursor += text.size();
}

}  // namespace

bool takes_paste(const App& app) {
    // The same order as the keys: an overlay hides every prompt.
    if (app.overlay) return false;
    if (std::holds_alternative<FindPrompt>(app.find)) return true;
    if (app.tree && app.tree->search && app.tree->search->editing) return true;
    return std::holds_alternative<RestorePrompt>(app.restore);
}

void on_paste(App& app, std::string_view text) {
    if (!takes_paste(app)) return;
    // The decoder hands over sanitised text, so it is valid UTF-8 without control characters.
    const std::string line = one_line(text);
    if (auto* find = std::get_if<FindPrompt>(&app.find)) {
        insert(find->input, find->cursor, line);
    } else if (app.tree && app.tree->search && app.tree->search->editing) {
        // Character by character, as typed, so the matches narrow as they do while typing.
        for (std::size_t at = 0; at < line.size();) {
            const auto decoded = support::decode_utf8(line, at);
            if (!decoded) break;
            search_key(app, termkit::core::char_key(decoded->code));
            at += decoded->length;
        }
    } else if (auto* prompt = std::get_if<RestorePrompt>(&app.restore)) {
        insert(prompt->input, prompt->cursor, line);
    }
}

}  // namespace cofferlens::app
