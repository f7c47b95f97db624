#include "emberwick/internal/tui/dashboard.hpp"

#include <algorithm>
#include <chrono>

#include "emberwick/internal/sshclient/client.hpp"
#include "emberwick/internal/tui/overloaded.hpp"
#include "emberwick/internal/tui/update.hpp"
#include "emberwick/internal/tui/view.hpp"
#include "termkit/elm/program.hpp"

namespace emberwick::tui {

using termkit::elm::Cmd;

Cmd<Msg> Dashboard::Init() { return toCmd(tui::Init()); }

Cmd<Msg> Dashboard::Update(Msg msg) {
    const auto commands = tui::Update(model_, msg);
    // The framework waits for running commands before Run returns; closing the connection at
    // quit ends a long history load or host-load sample at once instead of after it finishes.
    const bool quitting =
        std::ranges::any_of(commands, [](const Command& c) { return std::holds_alternative<quit>(c); });
    if (quitting && model_.client) model_.client->Close();
    return toCmd(commands);
}

termkit::elm::StyledText Dashboard::View() { return tui::View(model_); }

Cmd<Msg> Dashboard::toCmd(const std::vector<Command>& commands) const {
    std::vector<Cmd<Msg>> cmds;
    cmds.reserve(commands.size());
    for (const auto& command : commands) cmds.push_back(toCmd(command));
    return termkit::elm::Batch(std::move(cmds));
}

// Each command captures only what it needs; none touches the model.
Cmd<Msg> Dashboard::toCmd(const Command& command) const {
    const auto& client = model_.client;
    return std::visit(
        overloaded{
            [&](const startStreaming&) -> Cmd<Msg> {
                return [client, logPath = model_.logPath, lines = model_.lineCh, status = model_.streamStatus,
                        done = model_.doneCh]() -> std::optional<Msg> {
                    auto started = client->StreamLines(logPath, lines, status, done->get_token());
                    if (!started) return errMsg{started.error()};
                    return std::nullopt;
                };
            },
            [&](const tick&) -> Cmd<Msg> {
                return termkit::elm::Tick<Msg>(
                    std::chrono::seconds(1), [](std::chrono::system_clock::time_point at) { return Msg(tickMsg{at}); });
            },
            [&](const fetchSysStats&) -> Cmd<Msg> {
                return [client]() -> std::optional<Msg> {
                    auto load = client->SysStats();
                    if (!load) return sysStatsMsg{.err = load.error(), .linkDown = !client->LinkStatus().online()};
                    return sysStatsMsg{load->CPU, load->MemUsedMB, load->MemTotalMB, std::nullopt};
                };
            },
            [&](const drainLines& drain) -> Cmd<Msg> {
                return [lines = model_.lineCh, status = model_.streamStatus, done = model_.doneCh,
                        seen = model_.stream.version, drain]() -> std::optional<Msg> {
                    const auto patience = drain.waitForLines ? chainedDrainPatience : std::chrono::milliseconds(0);
                    newLinesMsg msg{lines->pop_many(maxLinesPerDrain, std::chrono::steady_clock::now() + patience,
                                                    done->get_token()),
                                    std::nullopt};
                    if (auto health = status->get(); health.version != seen) msg.health = health;
                    if (msg.lines.empty() && !msg.health) return std::nullopt;
                    return msg;
                };
            },
            [&](const loadHistory& load) -> Cmd<Msg> {
                return termkit::elm::Reporting<Msg>(
                    [client, logPath = model_.logPath, load](const Cmd<Msg>::Post& post) -> std::optional<Msg> {
                        const auto report = [post, tab = load.tab](const parser::HistoryProgress& progress) {
                            post(historyProgressMsg{tab, progress});
                        };
                        auto history = client->LoadAggregatedHistory(logPath, load.days, report);
                        if (!history)
                            return historyLoadedMsg{load.tab, nullptr, history.error(), !client->LinkStatus().online()};
                        (*history)->FilterSince(load.since);
                        return historyLoadedMsg{load.tab, std::move(*history), std::nullopt, false};
                    });
            },
            [&](const watchLink&) -> Cmd<Msg> {
                return [client, seen = model_.link.version]() -> std::optional<Msg> {
                    auto health = client->LinkStatus();
                    if (health.version == seen) return std::nullopt;
                    const auto retryIn = std::chrono::duration_cast<std::chrono::milliseconds>(
                        health.nextAttempt - std::chrono::steady_clock::now());
                    return linkMsg{std::move(health), std::max(retryIn, std::chrono::milliseconds(0))};
                };
            },
            [&](const reconnectNow&) -> Cmd<Msg> {
                return [client]() -> std::optional<Msg> {
                    client->Reconnect();
                    return std::nullopt;
                };
            },
            [&](const quit&) -> Cmd<Msg> { return termkit::elm::Quit<Msg>(); },
        },
        command);
}

support::Result<void> Run(std::shared_ptr<sshclient::Client> client, const std::string& logPath,
                          termkit::core::Backend* backend) {
    std::string host = client->Host();
    Dashboard dashboard(
        initialModel(std::move(client), std::move(host), logPath, [] { return std::chrono::system_clock::now(); }));
    termkit::elm::ProgramOptions options;
    options.backend = backend;
    termkit::elm::Program program(dashboard, std::move(options));
    return program.Run();
}

}  // namespace emberwick::tui
