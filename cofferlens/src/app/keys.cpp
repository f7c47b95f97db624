/*
 * Routes key and mouse events to the part of the browser that is active. The optional and variant
 * members of App decide which handler gets an event, and handlers change the mode by assigning to
 * those members. on_key tests the modes in a fixed order, from the question about a running
 * restore down to the plain browser keys, so an earlier mode hides the later ones. A restore goes
 * from RestorePrompt through RestoreConfirm to RestoreRunning, with confirmation_for preparing
 * what the middle step shows.
 */
#include "cofferlens/src/app/keys.hpp"

#include "cofferlens/src/app/compare.hpp"
#include "cofferlens/src/app/error_view.hpp"
#include "cofferlens/src/app/find.hpp"
#include "cofferlens/src/app/help.hpp"
#include "cofferlens/src/app/marks.hpp"
#include "cofferlens/src/app/navigation.hpp"
#include "cofferlens/src/app/preview.hpp"
#include "cofferlens/src/app/prompt_edit.hpp"
#include "cofferlens/src/app/scroll.hpp"
#include "cofferlens/src/app/search.hpp"
#include "cofferlens/src/app/tree_gutter.hpp"
#include "cofferlens/src/envfile/home.hpp"
#include "support/utf8.hpp"

namespace cofferlens::app {
namespace {

using termkit::core::KeyCode;
using termkit::core::KeyEvent;
using termkit::core::Mod;

using termkit::core::MouseButton;
using termkit::core::MouseEvent;
using termkit::core::MouseKind;

// Rows one wheel step moves.
constexpr long long wheel_rows = 1;
// A second click on the same row within this time is a double click.
constexpr auto double_click_time = std::chrono::milliseconds(400);

// Ignores modifiers, so Ctrl+C matches U'c' as well; callers that need the difference also test
// key.mods.
bool is_char(const KeyEvent& key, char32_t ch) { return key.code == KeyCode::Char && key.ch == ch; }

// A directory row's arrow is drawn two columns per depth after the gutter.
bool on_arrow(const App& app, const tree::Tree& tree, std::size_t row, int x) {
    const tree::VisibleRow& visible = tree.visible[row];
    if (!tree.nodes[visible.node].is_dir) return false;
    // With the pane at column 30, a gutter of 3 and depth 2, the arrow is at column 37. Only that
    // one column counts.
    return x == app.panes.files.x + tree_gutter(app).width() + 2 * static_cast<int>(visible.depth);
}

// Enter (or a double click) on an overlay's selected row.
void choose_in_overlay(App& app) {
    switch (app.overlay->kind) {
        case OverlayKind::Help:
        case OverlayKind::Text:
        case OverlayKind::Error: return;
        case OverlayKind::FindResults: open_found(app, app.overlay->selected); return;
    }
}

// The wheel scrolls any overlay, but clicks matter only in a selectable one, and only inside its
// area.
void mouse_in_overlay(App& app, const MouseEvent& event, std::chrono::steady_clock::time_point now) {
    Overlay& overlay = *app.overlay;
    if (event.kind == MouseKind::WheelDown || event.kind == MouseKind::WheelUp) {
        scroll_overlay(overlay, event.kind == MouseKind::WheelDown ? +wheel_rows : -wheel_rows);
        return;
    }
    if (event.kind != MouseKind::Press || event.button != MouseButton::Left || !overlay.selectable) return;
    const auto& area = overlay.area;
    if (event.x < area.x || event.x >= area.x + area.width || event.y < area.y || event.y >= area.y + area.height)
        return;
    const std::size_t row = overlay.scroll.offset + static_cast<std::size_t>(event.y - area.y);
    if (row >= overlay.lines.size()) return;
    const bool double_click =
        app.last_click && app.last_click->row == row && now - app.last_click->at <= double_click_time;
    overlay.selected = row;
    // A double click clears the memory, so a quick third click starts a new pair instead of
    // counting as another double click.
    app.last_click = double_click ? std::nullopt : std::optional<Click>(Click{app.focus, row, now});
    if (double_click) choose_in_overlay(app);
}

// Movement keys are tried first; what move_by_key takes never reaches the switches below. The
// first switch handles the named keys, the second the characters, where upper and lower case are
// different commands.
void browser_key(App& app, const KeyEvent& key) {
    if (move_by_key(app, key)) return;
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
        case KeyCode::Enter:
            if (app.focus == Focus::Snapshots) app.focus = Focus::Files;
            // `files` was computed before the focus changed, so Enter in the Snapshots pane only
            // moves to Files and does not also toggle a directory there.
            if (files) app.tree->tree.toggle_selected();
            return;
        case KeyCode::Right:
            if (files) app.tree->tree.expand_selected();
            return;
        case KeyCode::Left:
            if (files) app.tree->tree.collapse_selected();
            return;
        case KeyCode::Esc:
            // A preview being read is what Esc stops first; the marks stay.
            if (app.preview) {
                cancel_preview(app);
                return;
            }
            // Without a preview, one Esc clears all of this at once: status, restore outcome,
            // search, find and comparison. Marks are not dropped here but asked about.
            app.status.reset();
            app.restore_outcome.reset();
            if (app.tree) app.tree->search.reset();
            cancel_find(app);
            cancel_compare(app);
            ask_to_clear_marks(app);
            return;
        case KeyCode::Char: break;
        default: return;
    }
    switch (key.ch) {
        case U'q': app.should_quit = true; break;
        case U' ': toggle_mark(app); break;
        case U'l':
            if (files) app.tree->tree.expand_selected();
            break;
        case U'h':
            if (files) app.tree->tree.collapse_selected();
            break;
        case U'r': app.start_restore_prompt(); break;
        case U'R': app.refresh(); break;
        case U'p': app.request_picker(); break;
        case U's': app.cycle_sort_order(); break;
        case U'd': start_compare(app); break;
        case U'm': toggle_compare_base(app); break;
        case U'C': toggle_changed_only(app); break;
        case U'/': start_search(app); break;
        case U'F': start_find_prompt(app); break;
        case U'v': start_preview(app); break;
        case U'n': search_next(app, false); break;
        case U'N': search_next(app, true); break;
        case U'?': app.overlay = help_overlay(); break;
        case U'e': open_error(app); break;
        default: break;
    }
}

void prompt_key(App& app, const KeyEvent& key) {
    // Needs app.restore to hold a RestorePrompt, which on_key has checked; std::get throws
    // otherwise.
    auto& prompt = std::get<RestorePrompt>(app.restore);
    if (edit_line(prompt.input, prompt.cursor, key)) return;
    switch (key.code) {
        case KeyCode::Enter: {
            // The prompt holds only typed characters, so it is valid UTF-8.
            std::string target(support::trim_white_space(prompt.input));
            // Input of only white space counts as empty; the prompt stays open so that the user
            // can go on typing.
            if (target.empty()) {
                app.status = "target directory must not be empty";
                return;
            }
            // confirmation_for takes the moved strings before the assignment replaces the variant.
            // After it, `prompt` refers to an object that no longer exists, so nothing may use it.
            app.restore =
                confirmation_for(std::move(target), std::move(prompt.snapshot_id), std::move(prompt.includes));
            return;
        }
        case KeyCode::Esc: app.restore = Idle{}; return;
        default: return;
    }
}

void key_in_overlay(App& app, const KeyEvent& key) {
    Overlay& overlay = *app.overlay;
    // The key that opened an overlay closes it again.
    if ((overlay.kind == OverlayKind::Help && is_char(key, U'?')) ||
        (overlay.kind == OverlayKind::Error && is_char(key, U'e'))) {
        app.overlay.reset();
        return;
    }
    switch (overlay_key(overlay, key)) {
        case OverlayAction::Close: app.overlay.reset(); return;
        case OverlayAction::Choose: choose_in_overlay(app); return;
        case OverlayAction::None: return;
    }
}

void confirm_key(App& app, const KeyEvent& key) {
    if (key.code == KeyCode::Esc || is_char(key, U'n') || is_char(key, U'N')) {
        app.restore = Idle{};
        return;
    }
    auto& shown = std::get<RestoreConfirm>(app.restore);
    // A long list of marked items scrolls; the offset is the first item row in view.
    const std::size_t last_offset = shown.list_rows > shown.list.page ? shown.list_rows - shown.list.page : 0;
    if (const auto to = moved_index(key, shown.list.offset, last_offset + 1, shown.list.page)) {
        shown.list.offset = *to;
        return;
    }
    // Only an explicit y starts the restore. Enter and other keys leave the dialogue open.
    if (!is_char(key, U'y') && !is_char(key, U'Y')) return;
    // Moved out first because `shown` lives inside app.restore, which is overwritten below.
    RestoreConfirm confirm = std::move(shown);
    const std::filesystem::path target = absolute_target(confirm.target);
    // An earlier stop leaves the flag set, so it has to be cleared before the new restore starts.
    app.restore_cancel->store(false);
    app.spawn_restore(confirm.snapshot_id, target, confirm.includes);
    app.restore = RestoreRunning{target};
    app.restore_outcome.reset();
}

// q, Ctrl+C, Esc or c while a restore runs ask first: stopping leaves a partial restore.
bool ask_about_running_restore(App& app, const KeyEvent& key) {
    auto* running = std::get_if<RestoreRunning>(&app.restore);
    if (running == nullptr || app.overlay) return false;
    using Asking = RestoreRunning::Asking;
    // While the question is open the next key answers it: y stops the restore, anything else
    // dismisses the question. Either way the key is used up and does not reach the browser.
    if (running->asking != Asking::nothing) {
        if (is_char(key, U'y') || is_char(key, U'Y')) {
            app.restore_cancel->store(true);
            if (running->asking == Asking::stop_and_quit) {
                // Recorded only when quitting too; a plain stop just sets the cancel flag.
                app.stopped_restore = running->target;
                app.should_quit = true;
            }
        }
        running->asking = Asking::nothing;
        return true;
    }
    // Ctrl+C has to be tested before the plain c below, which would match it too and ask only
    // about stopping, not quitting.
    if (is_char(key, U'q') || (is_char(key, U'c') && has(key.mods, Mod::Ctrl))) {
        running->asking = Asking::stop_and_quit;
        return true;
    }
    if (key.code == KeyCode::Esc || is_char(key, U'c')) {
        // Returning false passes the key on to the other handlers. This holds for c too, so it can
        // still be typed into a search.
        if (app.tree && app.tree->search) return false;  // Esc ends the search first
        if (app.preview) return false;                   // and stops a preview first
        running->asking = Asking::stop;
        return true;
    }
    return false;
}

}  // namespace

std::filesystem::path absolute_target(const std::string& typed) {
    std::error_code ignored;
    const std::filesystem::path expanded = envfile::expand_tilde(typed);
    const auto absolute = std::filesystem::absolute(expanded, ignored);
    // absolute() returns an empty path on failure, and the expanded text is used then. Normalizing
    // works on the text alone: in /srv, "a/../out" becomes "/srv/out" without looking at the disk.
    return (absolute.empty() ? expanded : absolute).lexically_normal();
}

// Builds the rows the confirmation lists: one for the target itself when there are no includes,
// otherwise one for each include.
RestoreConfirm confirmation_for(std::string target, std::string snapshot_id, std::vector<std::string> includes) {
    RestoreConfirm confirm{std::move(target), std::move(snapshot_id), std::move(includes)};
    confirm.absolute_target = absolute_target(confirm.target);
    if (confirm.includes.empty()) {
        std::error_code ignored;
        // The error_code form of exists() reports false on failure instead of throwing, so an
        // unreadable path still gets its row.
        confirm.items.push_back({confirm.absolute_target, std::filesystem::exists(confirm.absolute_target, ignored)});
    }
    for (const auto& include : confirm.includes) {
        // relative_path() drops the leading slash, since joining an absolute path would replace
        // the target: "/etc/hosts" under "/srv/out" gives "/srv/out/etc/hosts".
        confirm.items.push_back({confirm.absolute_target / std::filesystem::path(include).relative_path(),
                                 restic::restored_path(confirm.absolute_target, include).has_value()});
    }
    return confirm;
}

void on_key(App& app, const KeyEvent& key) {
    // Comes before the Ctrl+C test so that a running restore can ask before the program quits.
    if (ask_about_running_restore(app, key)) return;
    // Handled ahead of the prompts, so it quits from any of them, while a plain q reaches them as
    // a typed character.
    if (is_char(key, U'c') && has(key.mods, Mod::Ctrl)) {
        app.should_quit = true;
        return;
    }
    if (app.asking_clear_marks) {
        answer_clear_marks(app, key);
        return;
    }
    if (app.overlay) {
        key_in_overlay(app, key);
    } else if (std::holds_alternative<FindPrompt>(app.find)) {
        find_prompt_key(app, key);
    } else if (app.tree && app.tree->search && app.tree->search->editing) {
        search_key(app, key);
    } else if (std::holds_alternative<RestorePrompt>(app.restore)) {
        prompt_key(app, key);
    } else if (std::holds_alternative<RestoreConfirm>(app.restore)) {
        confirm_key(app, key);
    } else {
        // A search that is kept but no longer edited ends up here too, so n and N can step through
        // its matches.
        browser_key(app, key);
    }
}

void on_mouse(App& app, const MouseEvent& event, std::chrono::steady_clock::time_point now) {
    // The restore dialogues are modal: the panes behind them do not move.
    if (!std::holds_alternative<Idle>(app.restore) && !std::holds_alternative<RestoreRunning>(app.restore)) return;
    if (app.overlay) {
        mouse_in_overlay(app, event, now);
        return;
    }
    const auto pane = pane_at(app, event.x, event.y);
    if (!pane) return;
    if (event.kind == MouseKind::WheelDown || event.kind == MouseKind::WheelUp) {
        // The wheel acts on the pane under the pointer and returns before the focus is changed.
        move_selection(app, *pane, event.kind == MouseKind::WheelDown ? +wheel_rows : -wheel_rows);
        return;
    }
    if (event.kind != MouseKind::Press || event.button != MouseButton::Left) return;
    app.focus = *pane;
    const auto row = row_at(app, *pane, event.y);
    if (!row) {
        // A click on empty space forgets the previous one, so clicks before and after it do not
        // pair up.
        app.last_click.reset();
        return;
    }
    // The pane is compared as well because row numbers repeat from pane to pane.
    const bool double_click = app.last_click && app.last_click->pane == *pane && app.last_click->row == *row &&
                              now - app.last_click->at <= double_click_time;
    app.last_click = double_click ? std::nullopt : std::optional<Click>(Click{*pane, *row, now});
    if (*pane == Focus::Snapshots) {
        select_snapshot(app, *row);
        if (double_click) app.focus = Focus::Files;
        return;
    }
    // Needs a loaded tree: row_at must give no row for the Details pane, nor for Files without a
    // tree.
    tree::Tree& tree = app.tree->tree;
    tree.selected = *row;
    // toggle_selected acts on the selection, so the clicked row has to be selected first.
    if (double_click || on_arrow(app, tree, *row, event.x)) tree.toggle_selected();
}

}  // namespace cofferlens::app
