// Keys and mouse: browser keys, the target prompt and the confirmation.
#include "cofferlens/src/app/app.hpp"
#include "cofferlens/src/app/prompt_edit.hpp"
#include "support/utf8.hpp"

namespace cofferlens::app {
namespace {

using termkit::core::KeyCode;
using termkit::core::KeyEvent;
using termkit::core::Mod;

bool is_char(const KeyEvent& key, char32_t ch) { return key.code == KeyCode::Char && key.ch == ch; }

}  // namespace

void App::on_key(const KeyEvent& key) {
    if (is_char(key, U'c') && has(key.mods, Mod::Ctrl)) {
        should_quit = true;
        return;
    }
    if (std::holds_alternative<RestorePrompt>(restore)) {
        prompt_key(key);
    } else if (std::holds_alternative<RestoreConfirm>(restore)) {
        confirm_key(key);
    } else {
        browser_key(key);
    }
}

void App::on_mouse(const termkit::core::MouseEvent& event) {
    using termkit::core::MouseKind;
    if (event.kind == MouseKind::WheelDown) move_selection(+1);
    if (event.kind == MouseKind::WheelUp) move_selection(-1);
}

void App::browser_key(const KeyEvent& key) {
    const bool files = focus == Focus::Files && tree.has_value();
    switch (key.code) {
        case KeyCode::Tab:
            focus = focus == Focus::Snapshots ? Focus::Files
                    : focus == Focus::Files   ? Focus::Details
                                              : Focus::Snapshots;
            return;
        case KeyCode::BackTab:
            focus = focus == Focus::Snapshots ? Focus::Details
                    : focus == Focus::Files   ? Focus::Snapshots
                                              : Focus::Files;
            return;
        case KeyCode::Up: move_selection(-1); return;
        case KeyCode::Down: move_selection(+1); return;
        case KeyCode::Enter:
            if (focus == Focus::Snapshots) focus = Focus::Files;
            if (files) tree->tree.toggle_selected();
            return;
        case KeyCode::Right:
            if (files) tree->tree.expand_selected();
            return;
        case KeyCode::Left:
            if (files) tree->tree.collapse_selected();
            return;
        case KeyCode::Esc:
            status.reset();
            restore_outcome.reset();
            return;
        case KeyCode::Char: break;
        default: return;
    }
    switch (key.ch) {
        case U'q': should_quit = true; break;
        case U'k': move_selection(-1); break;
        case U'j': move_selection(+1); break;
        case U'l':
            if (files) tree->tree.expand_selected();
            break;
        case U'h':
            if (files) tree->tree.collapse_selected();
            break;
        case U'g': go_first(); break;
        case U'G': go_last(); break;
        case U'r': start_restore_prompt(); break;
        case U'R': refresh(); break;
        default: break;
    }
}

void App::prompt_key(const KeyEvent& key) {
    auto& prompt = std::get<RestorePrompt>(restore);
    switch (key.code) {
        case KeyCode::Char:
            if (!has(key.mods, Mod::Ctrl)) {
                insert_at_cursor(prompt.input, prompt.cursor, key.ch);
            } else if (key.ch == U'u') {
                prompt.input.clear();
                prompt.cursor = 0;
            }
            return;
        case KeyCode::Backspace: erase_before_cursor(prompt.input, prompt.cursor); return;
        case KeyCode::Delete: erase_at_cursor(prompt.input, prompt.cursor); return;
        case KeyCode::Left: prompt.cursor = previous_boundary(prompt.input, prompt.cursor); return;
        case KeyCode::Right: prompt.cursor = next_boundary(prompt.input, prompt.cursor); return;
        case KeyCode::Home: prompt.cursor = 0; return;
        case KeyCode::End: prompt.cursor = prompt.input.size(); return;
        case KeyCode::Enter: {
            // The prompt holds only typed characters, so it is valid UTF-8.
            std::string target(support::trim_white_space(prompt.input));
            if (target.empty()) {
                status = "target directory must not be empty";
                return;
            }
            restore = RestoreConfirm{std::move(target), std::move(prompt.snapshot_id), std::move(prompt.include)};
            return;
        }
        case KeyCode::Esc: restore = Idle{}; return;
        default: return;
    }
}

void App::confirm_key(const KeyEvent& key) {
    if (key.code == KeyCode::Esc || is_char(key, U'n') || is_char(key, U'N')) {
        restore = Idle{};
        return;
    }
    if (!is_char(key, U'y') && !is_char(key, U'Y')) return;
    RestoreConfirm confirm = std::move(std::get<RestoreConfirm>(restore));
    const std::filesystem::path target = restic::expand_tilde(confirm.target);
    restore_cancel->store(false);
    spawn_restore(confirm.snapshot_id, target, confirm.include);
    restore = RestoreRunning{};
    restore_outcome.reset();
}

}  // namespace cofferlens::app
