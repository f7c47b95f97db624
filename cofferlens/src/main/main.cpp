// cofferlens: a terminal browser for restic repositories.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <variant>

#include "cofferlens/src/app/app.hpp"
#include "cofferlens/src/app/keys.hpp"
#include "cofferlens/src/app/paste.hpp"
#include "cofferlens/src/envfile/scan.hpp"
#include "cofferlens/src/main/cli.hpp"
#include "cofferlens/src/main/full_screen.hpp"
#include "cofferlens/src/main/picker.hpp"
#include "cofferlens/src/main/startup.hpp"
#include "cofferlens/src/ui/draw.hpp"
#include "support/result.hpp"
#include "termkit/core/terminal.hpp"

namespace cofferlens::main {
namespace {

using support::Result;
using namespace std::chrono_literals;

// What the program ends with once the screen is given back: its exit status and the message
// for stderr (already sanitised), if any.
struct Ending {
    int status = 0;
    std::string message;
};

Result<void> browse(termkit::core::Terminal& terminal, app::App& app) {
    while (true) {
        if (auto drawn = terminal.draw([&](termkit::core::Frame& frame) { ui::draw(frame, app); }); !drawn) {
            return std::unexpected(support::wrap("failed to draw", drawn.error()));
        }
        app.drain_messages();
        // On only while a prompt is open, so that pasted text is never taken as keys.
        if (auto toggled = terminal.backend().set_bracketed_paste(app::takes_paste(app)); !toggled) {
            return std::unexpected(support::wrap("failed to set bracketed paste", toggled.error()));
        }
        auto event = terminal.poll_event(80ms);
        if (!event) return std::unexpected(event.error());
        if (*event) {
            if (const auto* key = std::get_if<termkit::core::KeyEvent>(&**event)) {
                if (key->kind == termkit::core::KeyKind::Press) on_key(app, *key);
            } else if (const auto* mouse = std::get_if<termkit::core::MouseEvent>(&**event)) {
                on_mouse(app, *mouse, std::chrono::steady_clock::now());
            } else if (const auto* paste = std::get_if<termkit::core::PasteEvent>(&**event)) {
                app::on_paste(app, paste->text);
            }
        }
        ++app.tick;
        if (app.should_quit || app.pick_again) return {};
    }
}

// Browses one repository until the user quits or asks for the picker (pick_again). Every
// restic child is stopped the way restic expects before this returns.
Result<bool> run_browser(termkit::core::Terminal& terminal, envfile::EnvFile chosen, std::filesystem::path env_path,
                         bool can_pick, Ending& ending) {
    if (auto cleared = terminal.clear(); !cleared) {
        return std::unexpected(support::wrap("failed to clear terminal", cleared.error()));
    }
    app::App app(std::move(chosen));
    app.env_path = std::move(env_path);
    app.can_pick = can_pick;
    auto ended = browse(terminal, app);
    if (ended && app.pick_again && app.jobs.running() > 0) {
        // Stopping restic can take a few seconds: the screen says why it waits.
        app.status = "stopping restic…";
        (void)terminal.draw([&](termkit::core::Frame& frame) { ui::draw(frame, app); });
    }
    // On every way out no restic child may outlive the browser.
    app.tree_cancel->store(true);
    app.restore_cancel->store(true);
    app.jobs.stop_children(restic::stop_grace);
    if (app.stopped_restore) {
        ending.message += "cofferlens: " + for_stderr(app::incomplete_restore_text(*app.stopped_restore)) + "\n";
    }
    if (!ended) return std::unexpected(ended.error());
    if (auto off = terminal.backend().set_bracketed_paste(false); !off) {
        return std::unexpected(support::wrap("failed to set bracketed paste", off.error()));
    }
    return app.pick_again;
}

// The picker (when asked for) and the browser of the chosen file, again and again while the
// user goes back to the picker with `p`; the env directory is read again each time.
Result<Ending> run_screens(termkit::core::Terminal& terminal, const std::filesystem::path& env_dir,
                           std::vector<envfile::EnvFile> files, bool show_picker) {
    Ending ending;
    std::size_t choice = 0;
    while (true) {
        if (show_picker) {
            auto picked = run_picker(terminal, files, choice);
            if (!picked) return std::unexpected(picked.error());
            if (!*picked) return ending;
            choice = **picked;
        }
        envfile::EnvFile chosen = std::move(files[choice]);
        if (chosen.vars.empty()) return Ending{1, ending.message + no_pairs_message(chosen.name)};
        const std::string name = chosen.name;
        auto again = run_browser(terminal, std::move(chosen), env_dir / name, files.size() > 1, ending);
        if (!again) return std::unexpected(again.error());
        if (!*again) return ending;
        auto scanned = envfile::scan(env_dir);
        if (!scanned)
            return std::unexpected(support::wrap("failed to read env dir " + env_dir.string(), scanned.error()));
        files = std::move(scanned->files);
        if (files.empty()) return Ending{1, ending.message + no_env_files_message(env_dir)};
        // The picker opens on the file just browsed, wherever it is now.
        const auto same = std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.name == name; });
        choice = same == files.end() ? 0 : static_cast<std::size_t>(same - files.begin());
        show_picker = true;
    }
}

Result<int> run(const Cli& cli) {
    const auto env_dir = env_directory(cli);
    if (!env_dir) return support::fail("could not determine home directory");
    auto scanned = envfile::scan(*env_dir);
    if (!scanned) return std::unexpected(support::wrap("failed to read env dir " + env_dir->string(), scanned.error()));
    // Printed before the screen is taken over, so they are read after quitting.
    for (const auto& why : scanned->skipped) std::fputs(skipped_message(why).c_str(), stderr);
    if (scanned->files.empty()) {
        std::fputs(no_env_files_message(*env_dir).c_str(), stderr);
        return 1;
    }
    const bool show_picker = scanned->files.size() > 1 || cli.select;
    if (!show_picker && scanned->files[0].vars.empty()) {
        std::fputs(no_pairs_message(scanned->files[0].name).c_str(), stderr);
        return 1;
    }
    Result<Ending> ending;
    {
        auto backend = open_full_screen();
        if (!backend) return std::unexpected(backend.error());
        termkit::core::Terminal terminal(**backend);
        ending = run_screens(terminal, *env_dir, std::move(scanned->files), show_picker);
    }
    if (!ending) return std::unexpected(ending.error());
    std::fputs(ending->message.c_str(), stderr);
    return ending->status;
}

}  // namespace
}  // namespace cofferlens::main

int main(int argc, char** argv) {
    using namespace cofferlens::main;
    const auto parsed = parse_cli(argc, argv);
    if (const auto* exit = std::get_if<CliExit>(&parsed)) {
        std::fputs(exit->out.c_str(), stdout);
        std::fputs(for_stderr(exit->err).c_str(), stderr);
        return exit->status;
    }
    const auto status = run(std::get<Cli>(parsed));
    if (!status) {
        std::fputs(for_stderr(status.error().report()).c_str(), stderr);
        return 1;
    }
    return *status;
}
