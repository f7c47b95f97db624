#include "cofferlens/src/ui/draw.hpp"

#include <algorithm>
#include <array>

#include "cofferlens/src/app/format.hpp"
#include "cofferlens/src/app/help.hpp"
#include "cofferlens/src/app/marks.hpp"
#include "cofferlens/src/app/palette.hpp"
#include "cofferlens/src/app/scroll.hpp"
#include "cofferlens/src/restic/credentials.hpp"
#include "cofferlens/src/tree/lower_case.hpp"
#include "cofferlens/src/tree/sort.hpp"
#include "cofferlens/src/ui/overlay.hpp"
#include "cofferlens/src/ui/progress_bar.hpp"
#include "cofferlens/src/ui/prompt_view.hpp"
#include "cofferlens/src/ui/snapshot_rows.hpp"
#include "cofferlens/src/ui/status_text.hpp"
#include "support/utf8.hpp"
#include "termkit/core/text.hpp"
#include "termkit/core/truncate.hpp"
#include "termkit/widgets/clear.hpp"
#include "termkit/widgets/layout.hpp"
#include "termkit/widgets/paragraph.hpp"
#include "termkit/widgets/wrap.hpp"

namespace cofferlens::ui {
namespace {

using termkit::core::Color;
using termkit::core::Frame;
using termkit::core::Rect;
using termkit::core::Style;
using termkit::widgets::Block;
using termkit::widgets::Borders;
using termkit::widgets::BorderType;
using termkit::widgets::Constraint;
using termkit::widgets::Layout;
using termkit::widgets::Line;
using termkit::widgets::List;
using termkit::widgets::ListItem;
using termkit::widgets::ListState;
using termkit::widgets::Paragraph;
using termkit::widgets::Span;
using termkit::widgets::Text;
using termkit::widgets::Wrap;

constexpr std::array<std::string_view, 10> spinner_frames = {"⠋", "⠙", "⠹", "⠸", "⠼", "⠴", "⠦", "⠧", "⠇", "⠏"};

using namespace palette;

Block pane(std::string title, bool focused) {
    return Block()
        .borders(Borders::All)
        .border_type(BorderType::Plain)
        .border_style(focused ? cyan : dark_grey)
        .title(Line(std::move(title)));
}

// The start of an error that a pane of `inner`'s size can show: at most one line a row, each
// at most four bytes a cell (room for any common character). restic's error stream is kept up
// to 64 KiB, and wrapping all of it on every frame would cost tens of milliseconds.
std::string visible_start(std::string_view error, Rect inner) {
    const auto rows = static_cast<std::size_t>(std::max(inner.height, 0));
    const std::size_t line_bytes = static_cast<std::size_t>(std::max(inner.width, 1)) * rows * 4;
    std::string out;
    std::size_t pos = 0;
    for (std::size_t row = 0; row < rows && pos <= error.size(); ++row) {
        const std::size_t end = std::min(error.find('\n', pos), error.size());
        const std::string_view line = error.substr(pos, end - pos);
        // Never end inside a character.
        const std::size_t cut = line.size() > line_bytes ? support::utf8_char_start(line, line_bytes) : line.size();
        if (row > 0) out += '\n';
        out.append(line.substr(0, cut));
        pos = end + 1;
    }
    return out;
}

Text error_text(const std::string& error, Rect inner) {
    return Text(visible_start(error, inner) + "\n\npress R to retry\ne shows the error in full", red);
}

void draw_snapshot_pane(Frame& frame, Rect area, app::App& app) {
    const bool focused = app.focus == app::Focus::Snapshots;
    if (const auto* list = app.loaded_snapshots()) {
        std::string title = "Snapshots (" + std::to_string(list->size()) + ")";
        if (app.compare_base) {
            const std::string base = title + " · base " + *app.compare_base;
            title = termkit::core::display_width(base) <= area.width - 2 ? base : title + " · base";
        }
        Block block = pane(std::move(title), focused);
        if (list->empty()) {
            frame.render_widget(Paragraph(Text("no snapshots", grey)).block(block), area);
            return;
        }
        // Only the rows in view are built: the list can be long.
        const Rect inner = block.inner(area);
        const auto rows = static_cast<std::size_t>(std::max(0, inner.height));
        const std::size_t selected = std::min(app.snapshot_list.selected.value_or(0), list->size() - 1);
        app::Scroll scroll{app.snapshot_list.offset, rows};
        app::keep_in_view(scroll, selected, list->size());
        app.snapshot_list.offset = scroll.offset;
        const std::size_t last = std::min(list->size(), scroll.offset + rows);
        ListState state;
        if (app.snapshot_list.selected) state.select(selected - scroll.offset);
        auto items = snapshot_rows(*list, scroll.offset, last, inner.width);
        // The snapshot `d` compares with (key m) has its id in the marks' colour.
        for (std::size_t i = scroll.offset; i < last && app.compare_base; ++i) {
            auto& spans = items[i - scroll.offset].content.lines.front().spans;
            if ((*list)[i].short_id == *app.compare_base && !spans.empty()) spans.front().style = magenta.bold();
        }
        frame.render_stateful_widget(List(std::move(items)).block(block).highlight_style(highlight), area, state);
    } else if (const auto* failed = std::get_if<app::Failed>(&app.snapshots)) {
        const Block block = pane("Snapshots — error", focused);
        frame.render_widget(Paragraph(error_text(failed->error, block.inner(area))).block(block).wrap(Wrap{}), area);
    } else {
        const std::string loading = std::string(spinner(app.tick)) + " loading snapshots…";
        frame.render_widget(Paragraph(Text(loading, grey)).block(pane("Snapshots", focused)), area);
    }
}

TreeMarkers markers_of(const app::App& app) {
    return {app::shown_marks(app), app.tree && app.tree->comparison ? &app.tree->comparison->changes : nullptr};
}

void draw_file_pane(Frame& frame, Rect area, app::App& app) {
    const Block block = pane(files_title(app, area.width - 2), app.focus == app::Focus::Files);
    if (const auto* failed = std::get_if<app::Failed>(&app.files_state)) {
        frame.render_widget(Paragraph(error_text(failed->error, block.inner(area))).block(block).wrap(Wrap{}), area);
        return;
    }
    if (std::holds_alternative<app::Loading>(app.files_state)) {
        const std::string loading = std::string(spinner(app.tick)) + " loading files…";
        frame.render_widget(Paragraph(Text(loading, grey)).block(block), area);
        return;
    }
    if (!app.tree) {
        frame.render_widget(Paragraph(Text("no snapshot selected", grey)).block(block), area);
        return;
    }
    tree::Tree& tree = app.tree->tree;
    if (tree.visible.empty()) {
        frame.render_widget(Paragraph(Text("empty snapshot", grey)).block(block), area);
        return;
    }
    // The view scrolls only when the selection would leave it. Only the rows that fit are
    // built: a snapshot can have millions of visible rows.
    const auto rows = static_cast<std::size_t>(std::max(0, block.inner(area).height));
    tree.selected = std::min(tree.selected, tree.visible.size() - 1);
    const std::size_t selected = tree.selected;
    app::Scroll scroll{tree.offset, rows};
    app::keep_in_view(scroll, selected, tree.visible.size());
    tree.offset = scroll.offset;
    const std::size_t first = tree.offset;
    const std::size_t last = std::min(tree.visible.size(), first + rows);
    ListState state;
    state.select(selected - first);
    const std::string_view query = app.tree->search ? std::string_view(app.tree->search->query) : std::string_view();
    frame.render_stateful_widget(
        List(draw_tree(tree, first, last, query, markers_of(app))).block(block).highlight_style(highlight), area,
        state);
}

Line labelled(const char* label, std::string value, Style value_style = {}) {
    return Line(std::vector<Span>{Span(label, grey), Span(std::move(value), value_style)});
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty()) out += ", ";
        out += part;
    }
    return out;
}

void draw_details_pane(Frame& frame, Rect area, const app::App& app) {
    std::vector<Line> lines;
    if (const auto& location = app.repository.location) {
        lines.push_back(labelled("Repository: ", restic::mask_credentials(*location)));
        if (!app.repository.origin.empty()) lines.push_back(labelled("Source:     ", app.repository.origin));
    } else {
        lines.push_back(labelled("Repository: ", app.repository.origin, red));
    }
    if (app.locking.without_lock()) {
        lines.push_back(labelled("Lock:       ", "none", yellow));
    }
    lines.push_back(labelled("Env file:   ", app.env_name));
    lines.emplace_back();
    if (const auto* list = app.loaded_snapshots()) {
        lines.push_back(labelled("Snapshots:  ", std::to_string(list->size())));
    } else if (std::holds_alternative<app::Failed>(app.snapshots)) {
        lines.push_back(labelled("Snapshots:  ", "error", red));
    } else {
        lines.push_back(labelled("Snapshots:  ", std::string(spinner(app.tick)) + " loading…"));
    }
    lines.emplace_back();
    if (const restic::Snapshot* s = app.selected_snapshot()) {
        lines.push_back(labelled("Snapshot:   ", s->short_id));
        lines.push_back(labelled("Time:       ", app::format_time(s->time)));
        lines.push_back(labelled("Host:       ", s->hostname));
        lines.push_back(labelled("User:       ", s->username));
        lines.push_back(labelled("Paths:      ", joined(s->paths)));
        if (!s->tags.empty()) lines.push_back(labelled("Tags:       ", joined(s->tags)));
        if (s->summary) {
            for (auto& line : app::summary_lines(*s->summary))
                lines.push_back(labelled(line.first, std::move(line.second)));
        }
    } else {
        lines.emplace_back("no snapshot selected", grey);
    }
    frame.render_widget(
        Paragraph(Text(std::move(lines))).block(pane("Repository", app.focus == app::Focus::Details)).wrap(Wrap{}),
        area);
}

// A one-line prompt in the status row: the prefix, the text with the cursor, then a hint.
void draw_line_prompt(Frame& frame, Rect area, const std::string& prefix, const std::string& text, std::size_t cursor,
                      const std::string& hint) {
    const int prefix_width = termkit::core::display_width(prefix);
    PromptView view = prompt_view(text, cursor, std::max(area.width - prefix_width, 1));
    frame.render_widget(Paragraph(Text(Line(std::vector<Span>{Span(prefix, yellow), Span(std::move(view.shown), yellow),
                                                              Span("  " + hint, grey)}))),
                        area);
    frame.set_cursor_position(area.x + std::min(prefix_width + view.cursor_column, std::max(area.width - 1, 0)),
                              area.y);
}

std::string search_hint(const app::Search& search) {
    if (search.query.empty()) return "type to search file names";
    if (search.matches.empty()) return "no match";
    return search.matches.size() == 1 ? "1 match" : std::to_string(search.matches.size()) + " matches";
}

void draw_status(Frame& frame, Rect area, const app::App& app) {
    if (app.tree && app.tree->search && app.tree->search->editing) {
        const app::Search& search = *app.tree->search;
        draw_line_prompt(frame, area, "/", search.query, search.query.size(), search_hint(search));
        return;
    }
    if (const auto* prompt = std::get_if<app::FindPrompt>(&app.find)) {
        draw_line_prompt(frame, area, "find in all snapshots: ", prompt->input, prompt->cursor,
                         "a name or a glob (* ? [ ]), any case · Enter finds · Esc closes");
        return;
    }
    Line line;
    if (app.preview) {
        line = Line(std::string(spinner(app.tick)) + " reading " + termkit::core::sanitize(app.preview->path) +
                        " for a preview… (Esc stops)",
                    yellow);
    } else if (app.comparing) {
        line = Line(std::string(spinner(app.tick)) + " comparing " + app.comparing->base_id + " → " +
                        app.comparing->target_id + "… (Esc stops)",
                    yellow);
    } else if (const auto* running = std::get_if<app::FindRunning>(&app.find)) {
        line = Line(std::string(spinner(app.tick)) + " finding " + running->pattern + " in all snapshots… (Esc stops)",
                    yellow);
    } else if (const auto* restoring = std::get_if<app::RestoreRunning>(&app.restore)) {
        using Asking = app::RestoreRunning::Asking;
        if (restoring->asking == Asking::stop_and_quit) {
            line = Line("A restore is running. Stop it and quit? [y/n]", yellow.bold());
        } else if (restoring->asking == Asking::stop) {
            line = Line(
                "Stop the running restore? " + restoring->target.string() + " keeps what is restored so far. [y/n]",
                yellow.bold());
        } else if (app.restore_tracking && app.restore_tracking->latest) {
            line = progress_line(app.restore_tracking->figures(), area.width, spinner(app.tick));
        } else {
            std::string text = std::string(spinner(app.tick)) + " restore running into " + restoring->target.string() +
                               "… (Esc stops it)";
            if (app.status) text += " · " + *app.status;
            line = Line(std::move(text), yellow);
        }
    } else if (app.asking_clear_marks) {
        line = Line("Clear the " + app::count_text(app.marks.at(app.tree->snapshot_id).size(), "mark") + "? [y/n]",
                    yellow.bold());
    } else if (app.restore_outcome) {
        const bool failed = !app.restore_outcome->success;
        line = Line(status_text(app.restore_outcome->text, area.width, failed && app.error), failed ? red : green);
    } else if (const app::MarkSet* marks = app::shown_marks(app)) {
        std::vector<Span> spans{Span(app::marks_summary(*marks), magenta)};
        if (app.status) spans.emplace_back(" · " + *app.status, grey);
        line = Line(std::move(spans));
    } else if (app.status) {
        line = Line(status_text(*app.status, area.width, app.error == app.status), grey);
    }
    frame.render_widget(Paragraph(Text(std::move(line))), area);
}

// A width × height rectangle centred in `area`.
Rect centred(Rect area, int width, int height) {
    return {area.x + (area.width - width) / 2, area.y + (area.height - height) / 2, width, height};
}

// The rows `lines` take when wrapped at `width`, as a wrapping Paragraph draws them.
int wrapped_height(const std::vector<Line>& lines, int width) {
    std::size_t rows = 0;
    for (const auto& line : lines) {
        rows += termkit::widgets::wrap_graphemes(termkit::widgets::styled_graphemes(line, {}), width, false).size();
    }
    return static_cast<int>(rows);
}

// A label and a path elided in the middle to `width` columns, so the path keeps its start and
// its name on one row.
Line labelled_path(std::string label, const std::string& path, int width) {
    const int room = std::max(width - termkit::core::display_width(label), 1);
    return Line(std::move(label) + termkit::core::elide_middle(termkit::core::sanitize(path), room));
}

// The confirmation: what is restored where, and a warning in the warning colour for each item
// that is there already, right under the line that names it. Several items are listed below
// the target, in a list that scrolls when it does not fit.
void draw_confirm(Frame& frame, app::RestoreConfirm& confirm) {
    const Rect area = frame.area();
    const int width = std::min(std::max(area.width - 4, 0), 70);
    const int inner_width = std::max(width - 2, 1);
    const bool several = confirm.includes.size() > 1;
    std::vector<Line> head;
    head.push_back(labelled_path("Snapshot: ", confirm.snapshot_id, inner_width));
    if (confirm.includes.size() == 1)
        head.push_back(labelled_path("Path:     ", confirm.includes.front(), inner_width));
    head.push_back(labelled_path("Target:   ", confirm.absolute_target.string(), inner_width));
    if (confirm.includes.size() == 1) {
        head.push_back(labelled_path("Restores: ", confirm.items.front().destination.string(), inner_width));
    }
    if (!several && confirm.items.front().exists) {
        head.emplace_back("It exists already: existing files will be overwritten", yellow.bold());
    }
    std::vector<Line> items;
    if (several) {
        head.emplace_back("Restores " + std::to_string(confirm.includes.size()) + " marked items in one run:");
        for (const auto& item : confirm.items) {
            items.push_back(labelled_path("  ", item.destination.string(), inner_width));
            if (item.exists) items.emplace_back("    exists: existing files will be overwritten", yellow.bold());
        }
    }
    const int head_rows = wrapped_height(head, inner_width);
    const int item_rows = wrapped_height(items, inner_width);
    constexpr int key_rows = 2;
    // At least as high as the one-item confirmation, so its buttons stay where they were.
    constexpr int least_height = 11;
    const int height = std::min(area.height, std::max(least_height, head_rows + item_rows + key_rows + 2));
    const int list_rows = std::clamp(height - 2 - head_rows - key_rows, 0, item_rows);
    confirm.list.page = static_cast<std::size_t>(std::max(list_rows, 1));
    confirm.list_rows = static_cast<std::size_t>(item_rows);
    confirm.list.offset = std::min<std::size_t>(confirm.list.offset, static_cast<std::size_t>(item_rows - list_rows));

    std::vector<Span> keys{Span("[y]", green), Span(" restore   "), Span("[n]/Esc", red), Span(" cancel")};
    if (list_rows < item_rows) {
        const std::size_t last = confirm.list.offset + static_cast<std::size_t>(list_rows);
        keys.emplace_back("   ↑↓ " + std::to_string(confirm.list.offset + 1) + "–" + std::to_string(last) + " of " +
                              std::to_string(item_rows),
                          grey);
    }
    const Rect rect = centred(area, width, height);
    const Block block = popup_block("Confirm restore");
    frame.render_widget(termkit::widgets::Clear{}, rect);
    frame.render_widget(block, rect);
    const Rect inner = block.inner(rect);
    const auto parts =
        Layout::vertical({Constraint::length(head_rows), Constraint::length(list_rows), Constraint::min(0)})
            .split(inner);
    frame.render_widget(Paragraph(Text(std::move(head))).wrap(Wrap{}), parts[0]);
    frame.render_widget(Paragraph(Text(std::move(items))).wrap(Wrap{}).scroll(static_cast<int>(confirm.list.offset)),
                        parts[1]);
    frame.render_widget(Paragraph(Text(std::vector<Line>{Line(), Line(std::move(keys))})).wrap(Wrap{}), parts[2]);
}

void draw_prompt(Frame& frame, const app::RestorePrompt& prompt) {
    const Rect area = frame.area();
    const Rect rect = centred(area, std::min(std::max(area.width - 4, 0), 60), std::min(area.height, 3));
    const Block block = popup_block("Restore to directory");
    const Rect inner = block.inner(rect);
    PromptView view = prompt_view(prompt.input, prompt.cursor, inner.width);
    frame.render_widget(termkit::widgets::Clear{}, rect);
    frame.render_widget(Paragraph(Text(Line(std::move(view.shown)))).block(block), rect);
    frame.set_cursor_position(inner.x + std::min(view.cursor_column, std::max(inner.width - 1, 0)), inner.y);
}

}  // namespace

std::string_view spinner(std::uint64_t tick) { return spinner_frames[tick % spinner_frames.size()]; }

Block popup_block(std::string title) {
    return Block()
        .borders(Borders::All)
        .border_type(BorderType::Plain)
        .border_style(yellow)
        .title(Line(std::move(title)));
}

namespace {

// A comparison's marker column, in the marker's colour.
Span change_marker(tree::Change change) {
    switch (change) {
        case tree::Change::added: return Span("+ ", green);
        case tree::Change::removed: return Span("− ", red);
        case tree::Change::modified: return Span("M ", yellow);
        case tree::Change::none: break;
    }
    return Span("  ");
}

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// `label` in `style`, with the parts that match a search (`needle`, lower-cased) marked. In an
// ASCII name each occurrence is marked; in others, whose lower-case form can differ in length,
// the whole name.
void push_name(std::vector<Span>& spans, std::string_view label, Style style, std::string_view needle) {
    if (needle.empty()) {
        spans.emplace_back(std::string(label), style);
        return;
    }
    std::string lower;
    tree::lower_case(label, lower);
    if (!is_ascii(label) || lower.size() != label.size()) {
        spans.emplace_back(std::string(label), lower.find(needle) == std::string::npos ? style : search_match);
        return;
    }
    std::size_t at = 0;
    for (auto hit = lower.find(needle); hit != std::string::npos; hit = lower.find(needle, at)) {
        if (hit > at) spans.emplace_back(std::string(label.substr(at, hit - at)), style);
        spans.emplace_back(std::string(label.substr(hit, needle.size())), search_match);
        at = hit + needle.size();
    }
    if (at < label.size()) spans.emplace_back(std::string(label.substr(at)), style);
}

}  // namespace

std::string files_title(const app::App& app, int width) {
    if (!app.tree) return "Files";
    const std::string order = " · by " + std::string(tree::order_name(app.tree->tree.order));
    if (!app.tree->comparison) return "Files — " + app.tree->snapshot_id + order;
    const app::ShownComparison& shown = *app.tree->comparison;
    const tree::ChangeCounts& counts = shown.changes.counts;
    const std::string figures = "+" + std::to_string(counts.added) + " −" + std::to_string(counts.removed) + " M" +
                                std::to_string(counts.modified);
    const std::string core = shown.base_id + " → " + app.tree->snapshot_id + " · " + figures;
    const std::string how = shown.from_listings ? " · by size and time only" : "";
    const std::string only = shown.changed_only ? " · changed only" : "";
    // The most that fits, dropping first what the pane says anyway.
    for (const std::string& title :
         {"Files — " + core + how + only + order, core + how + only + order, core + how + only,
          core + (shown.from_listings ? " · size+time" : "") + only, core}) {
        if (termkit::core::display_width(title) <= width) return title;
    }
    // The narrowest pane of an 80-column screen still shows both ids and every count.
    return shown.base_id + "→" + app.tree->snapshot_id + " " + figures;
}

std::vector<ListItem> draw_tree(const tree::Tree& tree, std::size_t first, std::size_t last, std::string_view query,
                                TreeMarkers markers) {
    std::string needle;
    tree::lower_case(query, needle);
    std::vector<ListItem> items;
    items.reserve(last - first);
    for (std::size_t row = first; row < last; ++row) {
        const auto& [index, head, depth] = tree.visible[row];
        const tree::Node& node = tree.nodes[index];
        std::string lead(2 * static_cast<std::size_t>(depth), ' ');
        lead += node.is_dir ? (node.expanded ? "▾ " : "▸ ") : "  ";
        std::vector<Span> spans;
        if (markers.marks != nullptr) spans.emplace_back(markers.marks->contains(node.path) ? "● " : "  ", magenta);
        const tree::Change change = markers.changes ? markers.changes->of_node[index] : tree::Change::none;
        if (markers.changes != nullptr) spans.push_back(change_marker(change));
        // A removed entry is shown greyed: it is only in the older snapshot.
        const bool removed = change == tree::Change::removed;
        spans.emplace_back(std::move(lead), removed ? dark_grey : Style{});
        if (node.is_dir) {
            // A chain row names every directory from its head down: "a/b/c/".
            const tree::Node& first = tree.nodes[head];
            const std::size_t start = first.path.size() - first.name.size();
            push_name(spans, node.path.substr(start), removed ? dark_grey : blue, needle);
            spans.emplace_back("/", removed ? dark_grey : blue);
            // restic diff gives no sizes of what was removed, so a removed directory tells its
            // file count only.
            spans.emplace_back("  " + (removed ? std::string() : app::size_text(node.total) + " · ") +
                                   app::count_text(node.files, "file"),
                               dark_grey);
        } else {
            push_name(spans, node.name, removed ? dark_grey : Style{}, needle);
            if (node.size) spans.emplace_back("  " + app::size_text(*node.size), dark_grey);
        }
        items.emplace_back(Line(std::move(spans)));
    }
    return items;
}

void draw(Frame& frame, app::App& app) {
    const auto rows =
        Layout::vertical({Constraint::min(3), Constraint::length(1), Constraint::length(1)}).split(frame.area());
    // The snapshot pane is never narrower than an id and a whole time without seconds.
    const int width = frame.area().width;
    const int snapshots_width = std::clamp(width * 30 / 100, std::min(28, width), 64);
    const int details_width = std::max(width * 27 / 100, 0);
    const auto panes =
        Layout::horizontal({Constraint::length(snapshots_width), Constraint::min(0), Constraint::length(details_width)})
            .split(rows[0]);
    draw_snapshot_pane(frame, panes[0], app);
    draw_file_pane(frame, panes[1], app);
    draw_details_pane(frame, panes[2], app);
    const Block frame_of_pane = pane("", false);
    app.panes = {frame_of_pane.inner(panes[0]), frame_of_pane.inner(panes[1]), frame_of_pane.inner(panes[2])};
    draw_status(frame, rows[1], app);
    frame.render_widget(Paragraph(Text(app::footer_hints(rows[2].width), dark_grey)), rows[2]);
    if (app.overlay) draw_overlay(frame, rows[0], *app.overlay);
    if (auto* confirm = std::get_if<app::RestoreConfirm>(&app.restore)) draw_confirm(frame, *confirm);
    if (const auto* prompt = std::get_if<app::RestorePrompt>(&app.restore)) draw_prompt(frame, *prompt);
}

}  // namespace cofferlens::ui
