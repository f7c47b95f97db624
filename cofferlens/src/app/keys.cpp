#include "cofferlens/src/app/keys.hpp"

#include "cofferlens/src/app/help.hpp"
#include "cofferlens/src/app/navigation.hpp"
#include "cofferlens/src/app/prompt_edit.hpp"
#include "support/utf8.hpp"

namespace cofferlens::app {
namespace {

using termkit::core::KeyCode;
using termkit::core::KeyEvent;
using termkit::core::Mod;

bool is_char(const KeyEvent& key, char32_t ch) { return key.code == KeyCode::Char && key.ch == ch; }

void browser_key(App& app, const KeyEvent& key) {
    const bool files = app.focus == Focus::Files && app.tree.has_value();
    switch (key.code) {
        case KeyCode::Tab:
            app.focus = app.focus == Focus::Snapshots ? Focus::Files
                        : app.focus == Focus::Files   ? Focus::Details
                                                      : Focus::Snapshots;
            return;
        case KeyCode::BackTab:
            app.focus = app.focus == Focus::Snapshots ? Focus::Details
                        : app.focus == Focus::Files   ? Focus::Snapshots
                                                      : Focus::Files;
            return;
        case KeyCode::Up: move_selection(app, -1); return;
        case KeyCode::Down: move_selection(app, +1); return;
        case KeyCode::Enter:
            if (app.focus == Focus::Snapshots) app.focus = Focus::Files;
            if (files) app.tree->tree.toggle_selected();
            return;
        case KeyCode::Right:
            if (files) app.tree->tree.expand_selected();
            return;
        case KeyCode::Left:
            if (files) app.tree->tree.collapse_selected();
            return;
        case KeyCode::Esc:
            app.status.reset();
            app.restore_outcome.reset();
            return;
        case KeyCode::Char: break;
        default: return;
    }
    switch (key.ch) {
        case U'q': app.should_quit = true; break;
        case U'k': move_selection(app, -1); break;
        case U'j': move_selection(app, +1); break;
        case U'l':
            if (files) app.tree->tree.expand_selected();
            break;
        case U'h':
            if (files) app.tree->tree.collapse_selected();
            break;
        case U'g': go_first(app); break;
        case U'G': go_last(app); break;
        case U'r': app.start_restore_prompt(); break;
        case U'R': app.refresh(); break;
        case U'?': app.overlay = help_overlay(); break;
        default: break;
    }
}

void prompt_key(App& app, const KeyEvent& key) {
    auto& prompt = std::get<RestorePrompt>(app.restore);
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
                app.status = "target directory must not be empty";
                return;
            }
            app.restore = RestoreConfirm{std::move(target), std::move(prompt.snapshot_id), std::move(prompt.include)};
            return;
        }
        case KeyCode::Esc: app.restore = Idle{}; return;
        default: return;
    }
}

void key_in_overlay(App& app, const KeyEvent& key) {
    Overlay& overlay = *app.overlay;
    if (overlay.kind == OverlayKind::Help && is_char(key, U'?')) {
        app.overlay.reset();
        return;
    }
    if (overlay_key(overlay, key) == OverlayAction::Close) app.overlay.reset();
}

void confirm_key(App& app, const KeyEvent& key) {
    if (key.code == KeyCode::Esc || is_char(key, U'n') || is_char(key, U'N')) {
        app.restore = Idle{};
        return;
    }
    if (!is_char(key, U'y') && !is_char(key, U'Y')) return;
    RestoreConfirm confirm = std::move(std::get<RestoreConfirm>(app.restore));
    const std::filesystem::path target = restic::expand_tilde(confirm.target);
    app.restore_cancel->store(false);
    app.spawn_restore(confirm.snapshot_id, target, confirm.include);
    app.restore = RestoreRunning{};
    app.restore_outcome.reset();
}

}  // namespace

void on_key(App& app, const KeyEvent& key) {
    if (is_char(key, U'c') && has(key.mods, Mod::Ctrl)) {
        app.should_quit = true;
        return;
    }
    if (app.overlay) {
        key_in_overlay(app, key);
    } else if (std::holds_alternative<RestorePrompt>(app.restore)) {
        prompt_key(app, key);
    } else if (std::holds_alternative<RestoreConfirm>(app.restore)) {
        confirm_key(app, key);
    } else {
        browser_key(app, key);
    }
}

void on_mouse(App& app, const termkit::core::MouseEvent& event) {
    using termkit::core::MouseKind;
    if (event.kind == MouseKind::WheelDown) move_selection(app, +1);
    if (event.kind == MouseKind::WheelUp) move_selection(app, -1);
}

}  // namespace cofferlens::app
