#include "cofferlens/src/app/find.hpp"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "cofferlens/src/app/app.hpp"
#include "cofferlens/src/app/format.hpp"
#include "cofferlens/src/app/navigation.hpp"
#include "cofferlens/src/app/palette.hpp"
#include "cofferlens/src/app/prompt_edit.hpp"
#include "cofferlens/src/restic/runner.hpp"
#include "cofferlens/src/tree/search.hpp"
#include "termkit/core/text.hpp"
#include "termkit/core/truncate.hpp"

namespace cofferlens::app {
namespace {

using termkit::core::KeyCode;

// restic's short id is the start of the full one.
constexpr std::size_t short_id_length = 8;

std::string size_column(const restic::FoundNode& node) {
    if (node.type && *node.type == "dir") return "dir";
    return node.size ? size_text(*node.size) : std::string();
}

}  // namespace

void start_find_prompt(App& app) {
    if (std::holds_alternative<FindRunning>(app.find)) {
        app.status = "a find is already running (Esc stops it)";
        return;
    }
    if (app.loaded_snapshots() == nullptr) {
        app.status = "snapshots not loaded yet";
        return;
    }
    app.find = FindPrompt{};
}

void find_prompt_key(App& app, const termkit::core::KeyEvent& key) {
    auto& prompt = std::get<FindPrompt>(app.find);
    if (edit_line(prompt.input, prompt.cursor, key)) return;
    if (key.code == KeyCode::Esc) {
        app.find = FindIdle{};
        return;
    }
    if (key.code != KeyCode::Enter) return;
    if (prompt.input.empty()) {
        app.find = FindIdle{};
        return;
    }
    const std::string pattern = restic::find_pattern(prompt.input);
    app.find_cancel->store(true);
    app.find_cancel = std::make_shared<std::atomic<bool>>(false);
    app.find = FindRunning{pattern};
    app.jobs.spawn([children = app.jobs.children(), env = app.env, channel = app.channel, cancel = app.find_cancel,
                    locking = app.locking, pattern] {
        auto found = restic::find(children, *env, pattern, cancel, locking);
        if (!found) {
            channel->send(FindDone{pattern, std::unexpected(found.error().one_line())});
            return;
        }
        channel->send(FindDone{pattern, std::move(*found)});
    });
}

void cancel_find(App& app) {
    if (!std::holds_alternative<FindRunning>(app.find)) return;
    app.find_cancel->store(true);
    app.find = FindIdle{};
    app.status = "find cancelled";
}

void show_found(App& app, const std::string& pattern, std::vector<restic::FoundNode> found) {
    // The snapshot list is newest first, so a snapshot's place in it orders the results.
    const auto* snapshots = app.loaded_snapshots();
    std::unordered_map<std::string, std::size_t> place_of;
    if (snapshots != nullptr) {
        for (std::size_t i = 0; i < snapshots->size(); ++i) place_of.emplace((*snapshots)[i].short_id, i);
    }
    const auto place = [&](const restic::FoundNode& node) {
        const auto it = place_of.find(node.snapshot_id.substr(0, short_id_length));
        return it == place_of.end() ? SIZE_MAX : it->second;
    };
    const auto snapshot_of = [&](const restic::FoundNode& node) -> const restic::Snapshot* {
        const std::size_t at = place(node);
        return at == SIZE_MAX ? nullptr : &(*snapshots)[at];
    };
    std::stable_sort(found.begin(), found.end(), [&](const auto& a, const auto& b) { return place(a) < place(b); });

    Overlay overlay;
    overlay.kind = OverlayKind::FindResults;
    overlay.selectable = true;
    overlay.title = "Found " + std::to_string(found.size()) + (found.size() == 1 ? " match" : " matches") + " for " +
                    termkit::core::sanitize(pattern);
    using termkit::widgets::Span;
    for (const auto& node : found) {
        const restic::Snapshot* s = snapshot_of(node);
        overlay.lines.emplace_back(std::vector<Span>{
            Span(termkit::core::sanitize(node.snapshot_id.substr(0, short_id_length)), palette::yellow), Span("  "),
            Span(s ? termkit::core::fit(format_time(s->time, false), 16) : std::string(16, ' '), palette::grey),
            Span("  "), Span(termkit::core::fit(size_column(node), 9, termkit::core::Align::Right), palette::dark_grey),
            Span("  "),
            Span(termkit::core::fit(node.mtime ? format_time(*node.mtime, false) : "", 16), palette::dark_grey),
            Span("  "), Span(termkit::core::sanitize(node.path))});
    }
    if (found.empty()) overlay.lines.emplace_back("nothing found", palette::grey);
    app.found = std::move(found);
    app.overlay = std::move(overlay);
}

void open_found(App& app, std::size_t index) {
    if (index >= app.found.size()) return;
    const restic::FoundNode& node = app.found[index];
    const auto* snapshots = app.loaded_snapshots();
    if (snapshots == nullptr) return;
    const std::string short_id = node.snapshot_id.substr(0, short_id_length);
    const auto it = std::find_if(snapshots->begin(), snapshots->end(),
                                 [&](const restic::Snapshot& s) { return s.short_id == short_id; });
    if (it == snapshots->end()) {
        app.status = "snapshot " + short_id + " is no longer listed (R reloads)";
        return;
    }
    app.overlay.reset();
    app.focus = Focus::Files;
    app.pending_path = node.path;
    select_snapshot(app, static_cast<std::size_t>(it - snapshots->begin()));
    select_pending_path(app);  // the tree may be shown already
}

void select_pending_path(App& app) {
    if (!app.pending_path || !app.tree) return;
    const std::string path = std::move(*app.pending_path);
    app.pending_path.reset();
    tree::Tree& tree = app.tree->tree;
    const auto node = tree.node_at(path);
    if (!node || *node == 0) {
        app.status = "not in this snapshot: " + path;
        return;
    }
    tree::reveal(tree, *node);
    if (const auto row = tree.row_of(*node)) tree.selected = *row;
}

}  // namespace cofferlens::app
