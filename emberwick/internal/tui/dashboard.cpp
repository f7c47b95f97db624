/*
 * Applies each message to the fleet and turns the commands that come back into closures for the
 * framework to run. A closure holds copies of the client pointer, channels and version numbers it
 * needs, and its result re-enters Update as a message tagged with a server index. Log lines take a
 * longer path: startStreaming hands the client a line queue, and drainLines later empties it into
 * a message. Update must finish changing the fleet before its commands are converted, because the
 * closures capture the model's state at that moment.
 */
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

Cmd<Msg> Dashboard::Init() { return toCmd(tui::Init(fleet_)); }

Cmd<Msg> Dashboard::Update(Msg msg) {
    // The fleet is changed here, before the conversion below, so a drain or link check created by
    // this message compares against the versions the message has just stored.
    const auto commands = tui::Update(fleet_, msg);
    // The framework waits for running commands before Run returns; closing the connections at
    // quit ends a long history load or host-load sample at once instead of after it finishes.
    const bool quitting =
        std::ranges::any_of(commands, [](const serverCommand& c) { return std::holds_alternative<quit>(c.command); });
    // A server that could not be reached has no client, hence the test on the pointer.
    if (quitting)
        for (const model& server : fleet_.servers)
            if (server.client) server.client->Close();
    return toCmd(commands);
}

termkit::elm::StyledText Dashboard::View() { return tui::View(shown(fleet_)); }

Cmd<Msg> Dashboard::toCmd(const std::vector<serverCommand>& commands) const {
    std::vector<Cmd<Msg>> cmds;
    cmds.reserve(commands.size());
    for (const auto& command : commands) cmds.push_back(toCmd(command));
    return termkit::elm::Batch(std::move(cmds));
}

// Each command captures only what it needs; none touches the model. What it brings back says
// which server it is about.
Cmd<Msg> Dashboard::toCmd(const serverCommand& serverCmd) const {
    // This reference is only good during the call. The outer lambdas run at once and may use it,
    // while the closures they return run later and must capture by value.
    const model& m = fleet_.servers[serverCmd.server];
    const std::size_t server = serverCmd.server;
    const auto& client = m.client;
    const Command& command = serverCmd.command;
    return std::visit(
        overloaded{
            [&](const startStreaming&) -> Cmd<Msg> {
                return [client, logPath = m.logPath, lines = m.lineCh, status = m.streamStatus, done = m.doneCh,
                        server]() -> std::optional<Msg> {
                    // Success yields no message: the lines and the follow's health arrive through
                    // the queue and status passed here, which drainLines reads. The token of
                    // doneCh lets the follow be stopped.
                    auto started = client->StreamLines(logPath, lines, status, done->get_token());
                    // Asked for while the link is down, the follow starts once it is back.
                    if (!started && !client->LinkStatus().online()) return std::nullopt;
                    if (!started) return errMsg{started.error(), server};
                    return std::nullopt;
                };
            },
            [&](const tick&) -> Cmd<Msg> {
                // tickMsg carries no server index, so the fleet's update hands it to every model.
                return termkit::elm::Tick<Msg>(
                    std::chrono::seconds(1), [](std::chrono::system_clock::time_point at) { return Msg(tickMsg{at}); });
            },
            [&](const fetchSysStats&) -> Cmd<Msg> {
                return [client, server]() -> std::optional<Msg> {
                    auto load = client->SysStats();
                    // The link is checked after the failure, which lets the model tell a sample
                    // lost to a dropped connection from one that failed while online.
                    if (!load)
                        return sysStatsMsg{
                            .err = load.error(), .linkDown = !client->LinkStatus().online(), .server = server};
                    return sysStatsMsg{load->CPU, load->MemUsedMB, load->MemTotalMB, std::nullopt, false, server};
                };
            },
            [&](const drainLines& drain) -> Cmd<Msg> {
                return [lines = m.lineCh, status = m.streamStatus, done = m.doneCh, seen = m.stream.version, drain,
                        server]() -> std::optional<Msg> {
                    // Without waitForLines the deadline is the present moment, so the drain takes
                    // what is already queued.
                    const auto patience = drain.waitForLines ? chainedDrainPatience : std::chrono::milliseconds(0);
                    newLinesMsg msg{lines->pop_many(maxLinesPerDrain, std::chrono::steady_clock::now() + patience,
                                                    done->get_token()),
                                    std::nullopt, server};
                    // Health is read after the wait, so a change during it travels with the same
                    // message. It is attached only when its version differs from the one the model
                    // held when the command was made.
                    if (auto health = status->get(); health.version != seen) msg.health = health;
                    if (msg.lines.empty() && !msg.health) return std::nullopt;
                    return msg;
                };
            },
            [&](const loadHistory& load) -> Cmd<Msg> {
                // Reporting allows several messages from one command: post sends progress during
                // the load, and the return value delivers the outcome.
                return termkit::elm::Reporting<Msg>(
                    [client, logPath = m.logPath, load, server](const Cmd<Msg>::Post& post) -> std::optional<Msg> {
                        const auto report = [post, tab = load.tab, server](const parser::HistoryProgress& progress) {
                            post(historyProgressMsg{tab, progress, server});
                        };
                        auto history = client->LoadAggregatedHistory(logPath, load.days, report);
                        // A failed load carries a null history beside its error, plus whether the
                        // link was down. A successful one is first narrowed to load.since.
                        if (!history)
                            return historyLoadedMsg{load.tab, nullptr, history.error(), !client->LinkStatus().online(),
                                                    server};
                        (*history)->FilterSince(load.since);
                        return historyLoadedMsg{load.tab, std::move(*history), std::nullopt, false, server};
                    });
            },
            [&](const watchLink&) -> Cmd<Msg> {
                return [client, seen = m.link.version, server]() -> std::optional<Msg> {
                    auto health = client->LinkStatus();
                    if (health.version == seen) return std::nullopt;
                    // The next attempt is a steady-clock time, which cannot be compared with the
                    // models' system clock, so it is sent as a remaining duration. An attempt due
                    // 200 ms ago gives -200, which becomes 0 below.
                    const auto retryIn = std::chrono::duration_cast<std::chrono::milliseconds>(
                        health.nextAttempt - std::chrono::steady_clock::now());
                    return linkMsg{std::move(health), std::max(retryIn, std::chrono::milliseconds(0)), server};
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

// The dashboard is declared before the program and so outlives it. The clock is passed in as a
// function, and the models read the time through it.
support::Result<void> Run(std::vector<fleetMember> servers, termkit::core::Backend* backend) {
    Dashboard dashboard(initialFleet(std::move(servers), [] { return std::chrono::system_clock::now(); }));
    termkit::elm::ProgramOptions options;
    options.backend = backend;
    termkit::elm::Program program(dashboard, std::move(options));
    return program.Run();
}

}  // namespace emberwick::tui
