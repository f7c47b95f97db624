#include "emberwick/internal/tui/fleet.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "emberwick/internal/tui/history.hpp"
#include "emberwick/internal/tui/overloaded.hpp"
#include "emberwick/internal/tui/update.hpp"

namespace emberwick::tui {
namespace {

using State = sshclient::StreamHealth::State;

bool isFleet(const fleet& f) { return f.servers.size() > 1; }

// A server that could not be reached, or whose follow could not start, runs nothing more.
bool active(const model& m) { return !m.err; }

// The commands of server `i`; the one tick and the quit the servers all ask for are started once.
void collect(fleet& f, std::size_t i, std::vector<Command> commands, std::vector<serverCommand>& out) {
    for (auto& command : commands) {
        const bool shared = std::holds_alternative<tick>(command) || std::holds_alternative<quit>(command);
        if (!shared && !active(f.servers[i])) continue;
        if (shared &&
            std::ranges::any_of(out, [&](const serverCommand& c) { return c.command.index() == command.index(); }))
            continue;
        out.push_back({i, std::move(command)});
    }
}

// The combined slot's state follows the servers that still run: loading while one of them
// loads, figures of those whose load succeeded, an error only when none did.
void combineHistoryState(fleet& f, std::size_t slot) {
    historyState& c = *f.all.history[slot];
    c.loading = c.inFlight = false;
    c.loaded = true;
    c.err.reset();
    c.missing.clear();
    c.progress.reset();
    bool anyGood = false, first = true;
    std::optional<support::Error> firstErr;
    for (const model& m : f.servers) {
        if (!active(m)) continue;
        const historyState& h = *m.history[slot];
        c.loading = c.loading || h.loading;
        c.inFlight = c.inFlight || h.inFlight;
        c.loaded = c.loaded && h.loaded;
        // The files of every server that says how far it is, as one count.
        if (h.inFlight && h.progress) {
            if (!c.progress) c.progress.emplace();
            c.progress->done += h.progress->done;
            c.progress->found += h.progress->found;
        }
        if (!h.loaded) continue;
        c.loadedAt = first ? h.loadedAt : std::min(c.loadedAt, h.loadedAt);
        first = false;
        if (h.err) {
            c.missing.push_back(m.host);
            if (!firstErr) firstErr = support::wrap(m.host, *h.err);
        } else {
            anyGood = true;
        }
    }
    if (!anyGood && firstErr) c.err = firstErr;
}

// The combined slot's figures: the sum of the windows that the servers loaded last.
void combineHistoryFigures(fleet& f, std::size_t slot, viewTab tab) {
    historyState& c = *f.all.history[slot];
    auto sum = std::make_shared<parser::AggregatedHistory>();
    c.stack.clear();
    for (const model& m : f.servers) {
        const historyState& h = *m.history[slot];
        if (!active(m) || h.err || !h.agg) continue;
        sum->Merge(*h.agg, m.host);
        c.stack.push_back({m.host, h.buckets});
    }
    fillHistorySlot(c, tab, std::move(sum), f.all.now());
}

serverSummary summaryOf(const model& m) {
    serverSummary s{.name = m.host, .link = m.link, .stream = m.stream, .fault = m.err};
    s.requests = m.liveStats->TotalRequests;
    s.requestsPerSec = m.rates.current(std::chrono::floor<std::chrono::seconds>(m.now())).requests;
    for (auto it = m.liveStats->StatusCodes.lower_bound(500); it != m.liveStats->StatusCodes.end(); ++it)
        s.serverErrors += it->second;
    s.loadKnown = !m.hostLoadErr && m.memTotal > 0;
    s.cpu = m.cpu;
    s.memUsed = m.memUsed;
    s.memTotal = m.memTotal;
    return s;
}

// The combined follow is healthy only when every server's is.
sshclient::StreamHealth combinedStream(const std::vector<serverSummary>& rows) {
    sshclient::StreamHealth health;
    const auto following = std::ranges::count_if(
        rows, [](const serverSummary& r) { return !r.fault && r.link.online() && r.stream.state == State::Following; });
    const auto failing = std::ranges::find_if(rows, [](const serverSummary& r) {
        return r.fault || !r.link.online() || r.stream.state == State::LogError || r.stream.state == State::Ended;
    });
    if (following == static_cast<std::ptrdiff_t>(rows.size())) {
        health.state = State::Following;
    } else if (failing != rows.end()) {
        // Short, for the header's end: the SERVERS panel and `e` say which and why.
        health.state = State::LogError;
        health.reason = fmt::format("{}/{} FOLLOWING", following, rows.size());
    }
    return health;
}

// Everything of the combined model that is not counted line by line.
void refreshCombined(fleet& f) {
    model& all = f.all;
    all.servers.clear();
    for (const model& m : f.servers) all.servers.push_back(summaryOf(m));
    const sshclient::StreamHealth health = combinedStream(all.servers);
    if (health.state != all.stream.state || health.reason != all.stream.reason) {
        all.stream.state = health.state;
        all.stream.reason = health.reason;
        ++all.stream.version;
    }
    // The header's load is the mean CPU and the summed memory of the servers that report one.
    int known = 0;
    double cpu = 0;
    all.memUsed = all.memTotal = 0;
    for (const serverSummary& r : all.servers) {
        if (!r.loadKnown) continue;
        ++known;
        cpu += r.cpu;
        all.memUsed += r.memUsed;
        all.memTotal += r.memTotal;
    }
    all.cpu = known > 0 ? cpu / known : 0;
    all.hostLoadErr.reset();
    for (const model& m : f.servers)
        if (known == 0 && m.hostLoadErr) all.hostLoadErr = support::wrap(m.host, *m.hostLoadErr);
    all.lastLineAt = all.liveStart;
    for (auto& recorded : all.lastErrors) recorded.reset();
    for (const model& m : f.servers) {
        all.lastLineAt = std::max(all.lastLineAt, m.lastLineAt);
        for (std::size_t source = 0; source < errorSourceCount; ++source) {
            const auto& theirs = m.lastErrors[source];
            auto& ours = all.lastErrors[source];
            if (theirs && (!ours || theirs->at > ours->at))
                ours = recordedError{support::wrap(m.host, theirs->err), theirs->at};
        }
    }
}

void moveFocus(fleet& f, int step) {
    // The order is: all servers, then each server as the command line names them.
    const int positions = static_cast<int>(f.servers.size()) + 1;
    const int at = f.focus + 1;
    f.focus = (at + step + positions) % positions - 1;
}

std::optional<int> focusStep(const std::string& key) {
    if (key == "tab" || key == "]") return 1;
    if (key == "shift+tab" || key == "[") return -1;
    return std::nullopt;
}

// A message of the user or the clock goes to every model, so that switching the focus shows
// a dashboard already in the same tab and state; the combined model's own commands are none
// of its business (it has no connection), its state is recomputed from the servers.
std::vector<serverCommand> broadcast(fleet& f, const Msg& msg) {
    std::vector<serverCommand> out;
    for (std::size_t i = 0; i < f.servers.size(); ++i) collect(f, i, Update(f.servers[i], msg), out);
    if (!isFleet(f)) return out;
    Update(f.all, msg);
    for (std::size_t slot = 0; slot < f.all.history.size(); ++slot) combineHistoryState(f, slot);
    refreshCombined(f);
    return out;
}

// A message of one server's connection goes to that server's model; `historyTab` is the tab
// of a history load it tells about, `loaded` whether it brings the load's outcome.
std::vector<serverCommand> forServer(fleet& f, const Msg& msg, std::size_t server,
                                     std::optional<viewTab> historyTab = std::nullopt, bool loaded = true) {
    std::vector<serverCommand> out;
    if (server >= f.servers.size()) return out;
    model& m = f.servers[server];
    const std::int64_t requests = m.liveStats->TotalRequests;
    const std::int64_t bytes = m.liveStats->TotalBytes;
    collect(f, server, Update(m, msg), out);
    if (!isFleet(f)) return out;
    if (const auto more = m.liveStats->TotalRequests - requests; more > 0)
        f.all.rates.add(std::chrono::floor<std::chrono::seconds>(f.all.now()), more, m.liveStats->TotalBytes - bytes);
    if (historyTab) {
        const std::size_t slot = historySlotOf(*historyTab);
        combineHistoryState(f, slot);
        if (loaded) combineHistoryFigures(f, slot, *historyTab);
    }
    refreshCombined(f);
    return out;
}

std::vector<serverCommand> onKey(fleet& f, const termkit::elm::KeyMsg& key) {
    if (isFleet(f)) {
        if (const auto step = focusStep(key.key)) {
            moveFocus(f, *step);
            return {};
        }
        if (key.key == "s" && f.focus == focusAll && (f.all.activeTab == tabDay || f.all.activeTab == tabWeek)) {
            f.all.stackedCharts = !f.all.stackedCharts;
            return {};
        }
    }
    return broadcast(f, key);
}

}  // namespace

fleet initialFleet(std::vector<fleetMember> members, Clock now) {
    fleet f;
    for (auto& member : members) {
        model m = initialModel(std::move(member.client), member.name, member.logPath, now);
        m.err = std::move(member.err);
        f.servers.push_back(std::move(m));
    }
    if (!isFleet(f)) {
        f.focus = 0;
        return f;
    }
    const std::size_t n = f.servers.size();
    const bool oneLog =
        std::ranges::all_of(f.servers, [&](const model& m) { return m.logPath == f.servers[0].logPath; });
    f.all = initialModel(nullptr, fmt::format("{} servers", n), oneLog ? f.servers[0].logPath : "(one per server)",
                         std::move(now));
    f.all.focusLabel = fmt::format("all {} servers", n);
    f.all.stackedCharts = true;
    for (std::size_t i = 0; i < n; ++i) {
        f.servers[i].fleetLiveStats = f.all.liveStats;
        f.servers[i].focusLabel = fmt::format("{} · {}/{}", f.servers[i].host, i + 1, n);
    }
    refreshCombined(f);
    return f;
}

std::vector<serverCommand> Init(fleet& f) {
    std::vector<serverCommand> out;
    for (std::size_t i = 0; i < f.servers.size(); ++i) collect(f, i, Init(), out);
    return out;
}

std::vector<serverCommand> Update(fleet& f, const Msg& msg) {
    return std::visit(overloaded{
                          [&](const termkit::elm::KeyMsg& key) { return onKey(f, key); },
                          [&](const newLinesMsg& m) { return forServer(f, msg, m.server); },
                          [&](const errMsg& m) { return forServer(f, msg, m.server); },
                          [&](const sysStatsMsg& m) { return forServer(f, msg, m.server); },
                          [&](const linkMsg& m) { return forServer(f, msg, m.server); },
                          [&](const historyProgressMsg& m) { return forServer(f, msg, m.server, m.tab, false); },
                          [&](const historyLoadedMsg& m) { return forServer(f, msg, m.server, m.tab); },
                          [&](const auto&) { return broadcast(f, msg); },
                      },
                      msg);
}

const model& shown(const fleet& f) {
    if (f.focus == focusAll) return f.all;
    return f.servers[static_cast<std::size_t>(f.focus)];
}

}  // namespace emberwick::tui
