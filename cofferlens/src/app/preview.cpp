/*
 * Reads the start of the selected file in a background job and opens an overlay once the result is
 * there. start_preview records the request in app.preview and spawns the job, which reports
 * through the channel. show_preview accepts a result only if it matches that record, and
 * cancel_preview drops the record, so a result that comes in after it finds nothing to match.
 */
#include "cofferlens/src/app/preview.hpp"

#include "cofferlens/src/app/app.hpp"
#include "cofferlens/src/app/compare.hpp"
#include "cofferlens/src/app/format.hpp"
#include "cofferlens/src/app/palette.hpp"
#include "cofferlens/src/app/preview_text.hpp"
#include "termkit/core/text.hpp"

namespace cofferlens::app {
namespace {

// "/a/b.txt" gives "b.txt"; a path without a slash is returned whole.
std::string_view base_name(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

void start_preview(App& app) {
    if (app.preview) {
        app.status = "a preview is being read (Esc stops it)";
        return;
    }
    if (app.focus != Focus::Files || !app.tree || app.tree->tree.visible.empty()) {
        app.status = "select a file in the Files pane to preview it";
        return;
    }
    const tree::Tree& tree = app.tree->tree;
    // The clamp keeps the row valid if the selection lies past the end; size() - 1 cannot wrap,
    // since an empty list has returned above.
    const tree::Node& node = tree.nodes[tree.visible[std::min(tree.selected, tree.visible.size() - 1)].node];
    if (node.is_dir) {
        app.status = "v previews files; Enter opens a directory";
        return;
    }
    // Each preview gets its own flag. An earlier job still holds the old one, which stays true;
    // setting that same flag back to false could let a cancelled job go on.
    app.preview_cancel->store(true);
    app.preview_cancel = std::make_shared<std::atomic<bool>>(false);
    // A removed entry of a comparison is read from the older snapshot, the one that holds it.
    const std::string& snapshot_id = selected_is_removed(app) ? app.tree->comparison->base_id : app.tree->snapshot_id;
    app.preview = PreviewRunning{snapshot_id, std::string(node.path), node.size};
    // The captures give the job its own copies of the id and path, so app.preview can be reset
    // while it runs.
    app.jobs.spawn([children = app.jobs.children(), env = app.env, channel = app.channel, cancel = app.preview_cancel,
                    snapshot_id = app.preview->snapshot_id, path = app.preview->path, locking = app.locking] {
        auto dumped = restic::dump_start(children, *env, snapshot_id, path, restic::preview_bytes, cancel, locking);
        if (!dumped) {
            // A failure travels in the same message as a success, so the preview ends in one place
            // either way.
            channel->send(PreviewDone{snapshot_id, path, std::unexpected(dumped.error().one_line())});
            return;
        }
        channel->send(PreviewDone{snapshot_id, path, std::move(*dumped)});
    });
}

void cancel_preview(App& app) {
    if (!app.preview) return;
    app.preview_cancel->store(true);
    app.preview.reset();
    app.status = "preview cancelled";
}

void show_preview(App& app, const std::string& snapshot_id, const std::string& path,
                  std::expected<restic::DumpedStart, std::string> result) {
    if (!app.preview || app.preview->snapshot_id != snapshot_id || app.preview->path != path) return;
    // Copied out first, because the reset destroys the record that holds it.
    const auto size = app.preview->size;
    app.preview.reset();
    if (result) {
        app.overlay = preview_overlay(path, size, *result);
        return;
    }
    Overlay overlay;
    overlay.title = "Preview of " + termkit::core::sanitize(base_name(path)) + " failed";
    overlay.lines.emplace_back(termkit::core::sanitize(path), palette::grey);
    overlay.lines.emplace_back();
    // Running the error through text_lines splits it into rows and sanitises it; nothing was cut
    // from it, hence false.
    for (auto& line : text_lines(result.error(), false)) {
        line.style = palette::red;
        overlay.lines.push_back(std::move(line));
    }
    app.overlay = std::move(overlay);
}

Overlay preview_overlay(std::string_view path, std::optional<std::uint64_t> size, const restic::DumpedStart& dumped) {
    const bool binary = looks_binary(dumped.bytes, dumped.cut);
    Overlay overlay;
    overlay.title = termkit::core::sanitize(base_name(path)) + " · ";
    const std::string size_shown = size ? size_text(*size) : std::string("size unknown");
    // A cut file reads "name · first X of Y", where X is the number of bytes read and Y the listed
    // size; a whole file shows Y alone.
    overlay.title += dumped.cut ? "first " + size_text(dumped.bytes.size()) + " of " + size_shown : size_shown;
    if (binary) overlay.title += " · binary, as hex";
    // text_lines would turn no bytes into one blank line, so an empty file gets a note instead.
    if (dumped.bytes.empty()) {
        overlay.lines.emplace_back("empty file", palette::grey);
    } else {
        overlay.lines = binary ? hex_lines(dumped.bytes) : text_lines(dumped.bytes, dumped.cut);
    }
    if (dumped.cut)
        overlay.lines.emplace_back("… cut here: a preview reads the first " + size_text(restic::preview_bytes),
                                   palette::dark_grey);
    return overlay;
}

}  // namespace cofferlens::app
