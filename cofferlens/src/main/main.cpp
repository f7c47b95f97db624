// cofferlens: a terminal browser for restic repositories.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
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

Result<std::optional<std::size_t>> pick(const std::vector<envfile::EnvFile>& files) {
    auto backend = open_full_screen();
    if (!backend) return std::unexpected(backend.error());
    termkit::core::Terminal terminal(**backend);
    return run_picker(terminal, files);
}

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
        if (app.should_quit) return {};
    }
}

Result<int> run_browser(envfile::EnvFile chosen, std::filesystem::path env_path) {
    Result<void> ended;
    std::optional<std::filesystem::path> stopped_restore;
    {
        auto backend = open_full_screen();
        if (!backend) return std::unexpected(backend.error());
        termkit::core::Terminal terminal(**backend);
        if (auto cleared = terminal.clear(); !cleared) {
            return std::unexpected(support::wrap("failed to clear terminal", cleared.error()));
        }
        app::App app(std::move(chosen));
        app.env_path = std::move(env_path);
        ended = browse(terminal, app);
        // On every way out no restic child may outlive the browser.
        app.tree_cancel->store(true);
        app.restore_cancel->store(true);
        app.jobs.stop_children(restic::stop_grace);
        stopped_restore = app.stopped_restore;
    }
    // Written once the terminal has left the alternate screen, so that it stays to be read.
    if (stopped_restore) {
        std::fputs(("cofferlens: " + for_stderr(app::incomplete_restore_text(*stopped_restore)) + "\n").c_str(),
                   stderr);
    }
    if (!ended) return std::unexpected(ended.error());
    return 0;
}

Result<int> run(const Cli& cli) {
    const auto env_dir = env_directory(cli);
    if (!env_dir) return support::fail("could not determine home directory");
    auto scanned = envfile::scan(*env_dir);
    if (!scanned) return std::unexpected(support::wrap("failed to read env dir " + env_dir->string(), scanned.error()));
    // Printed before the screen is taken over, so they are read after quitting.
    for (const auto& why : scanned->skipped) std::fputs(skipped_message(why).c_str(), stderr);
    auto* files = &scanned->files;
    if (files->empty()) {
        std::fputs(no_env_files_message(*env_dir).c_str(), stderr);
        return 1;
    }
    std::size_t choice = 0;
    if (files->size() > 1 || cli.select) {
        auto picked = pick(*files);
        if (!picked) return std::unexpected(picked.error());
        if (!*picked) return 0;
        choice = **picked;
    }
    envfile::EnvFile chosen = std::move((*files)[choice]);
    files->clear();
    if (chosen.vars.empty()) {
        std::fputs(no_pairs_message(chosen.name).c_str(), stderr);
        return 1;
    }
    const std::filesystem::path env_path = *env_dir / chosen.name;
    return run_browser(std::move(chosen), env_path);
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
