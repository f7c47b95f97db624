/*
 * Applies each message to the model and returns the commands to start next. Update picks a handler
 * by message type, and the handlers share the model's link, stream, statistics and history. Ticks
 * keep the periodic work going: each one asks for the next, along with a drain of new lines and a
 * look at the link. Handlers for link and stream reports compare the new report with the stored
 * one, so they must work out what changed before they overwrite it.
 */
#include "emberwick/internal/tui/update.hpp"

#include <algorithm>

#include "emberwick/internal/parser/line_counter.hpp"
#include "emberwick/internal/tui/overloaded.hpp"
#include "emberwick/internal/tui/view.hpp"

namespace emberwick::tui {
namespace {

// The errors tab lists rows from the one-day history, so opening it asks for that history rather
// than one of its own. The live tab needs none.
std::vector<Command> selectTab(model& m, viewTab tab) {
    m.activeTab = tab;
    m.errorsScrollOffset = 0;
    if (tab == tabLive) return {};
    return ensureHistory(m, tab == tabErrors ? tabDay : tab);
}

// Moves the errors list to `offset`, kept within the rows there are.
void scrollErrorsTo(model& m, int offset) {
    const int rows = static_cast<int>(m.history[0]->errors.size());
    // With 50 rows and a page of 20 the offset stops at 30. With 5 rows the difference is
    // negative, and the max keeps the upper bound at 0, since std::clamp needs a lower bound that
    // is not above the upper one.
    m.errorsScrollOffset = std::clamp(offset, 0, std::max(rows - errorsPageSize(m), 0));
}

void onErrorsScrollKey(model& m, const std::string& key) {
    const int page = errorsPageSize(m);
    // Moves start from errorsFirstRow, not from the stored offset, which a window resize leaves as
    // it was. End passes the row count itself and relies on the clamp to land on the last page.
    const int at = errorsFirstRow(m);
    if (key == "j" || key == "down") scrollErrorsTo(m, at + 1);
    else if (key == "k" || key == "up") scrollErrorsTo(m, at - 1);
    else if (key == "pgdown") scrollErrorsTo(m, at + page);
    else if (key == "pgup") scrollErrorsTo(m, at - page);
    else if (key == "g" || key == "home") scrollErrorsTo(m, 0);
    else if (key == "G" || key == "end") scrollErrorsTo(m, static_cast<int>(m.history[0]->errors.size()));
}

// The key of the open overlay closes it; the other overlay's key swaps directly, without closing
// first.
void toggle(model& m, overlayKind kind) { m.overlay = m.overlay == kind ? overlayKind::None : kind; }

std::vector<Command> onKey(model& m, const termkit::elm::KeyMsg& key) {
    // Tested before anything else, so quitting works with an overlay open and on every tab.
    if (key.key == "q" || key.key == "Q" || key.key == "ctrl+c") {
        m.doneCh->request_stop();  // a no-op after the first time
        return {quit{}};
    }
    if (key.key == "?") toggle(m, overlayKind::Help);
    if (key.key == "e") toggle(m, overlayKind::Errors);
    if (key.key == "c" && !m.link.online()) return {reconnectNow{}};
    if (key.key == "esc") m.overlay = overlayKind::None;
    if (key.key == "r" && m.activeTab != tabLive)
        return reloadHistory(m, m.activeTab == tabErrors ? tabDay : m.activeTab);
    static constexpr std::string_view tabKeys[] = {"1", "2", "3", "4"};
    // Tab values double as indexes into tabKeys, so a new tab needs its key at the matching
    // position.
    for (int tab = tabLive; tab <= tabErrors; ++tab) {
        if (key.key != tabKeys[tab]) continue;
        // View draws an overlay in place of the tab's content, so an open one would hide the tab
        // just chosen.
        m.overlay = overlayKind::None;
        return selectTab(m, tab);
    }
    if (m.overlay == overlayKind::None && m.activeTab == tabErrors) onErrorsScrollKey(m, key.key);
    return {};
}

void onMouse(model& m, const termkit::elm::MouseMsg& mouse) {
    if (m.activeTab != tabErrors || m.overlay != overlayKind::None) return;
    if (mouse.button == termkit::elm::MouseButton::WheelUp) scrollErrorsTo(m, errorsFirstRow(m) - 1);
    if (mouse.button == termkit::elm::MouseButton::WheelDown) scrollErrorsTo(m, errorsFirstRow(m) + 1);
}

std::vector<Command> onTick(model& m) {
    ++m.ticks;
    // The next tick is requested here, so these commands must be returned even while offline, or
    // the periodic work would stop.
    std::vector<Command> cmds = {tick{}, drainLines{}, watchLink{}};
    // Offline, the last figures stay on screen instead of failures that say nothing new.
    if (!m.link.online()) return cmds;
    // Samples on ticks 5, 10, 15 and so on; ticks spent offline count too.
    if (m.ticks % 5 == 0) cmds.emplace_back(fetchSysStats{});
    std::vector<Command> refresh;
    if (m.activeTab == tabErrors) refresh = maybeRefreshHistory(m, tabDay);
    if (m.activeTab == tabDay || m.activeTab == tabWeek) refresh = maybeRefreshHistory(m, m.activeTab);
    cmds.insert(cmds.end(), refresh.begin(), refresh.end());
    return cmds;
}

void onStreamHealth(model& m, const sshclient::StreamHealth& health) {
    using State = sshclient::StreamHealth::State;
    // The quiet time counts from when the follow (re)started, not from the last line before.
    if (health.state == State::Following && m.stream.state != State::Following) m.lastLineAt = m.now();
    // A report that repeats the same state and reason is not recorded again, so the recorded time
    // stays that of the first one.
    const bool news = health.state != m.stream.state || health.reason != m.stream.reason;
    if (news && (health.state == State::LogError || health.state == State::Ended))
        recordError(m, errorSource::Stream,
                    support::Error(health.reason.empty() ? std::string("stream ended") : health.reason));
    if (!health.gap.empty() && health.gap != m.stream.gap)
        recordError(m, errorSource::Stream, support::Error(health.gap));
    // Must stay last: the checks above compare against the previous report.
    m.stream = health;
}

std::vector<Command> onLink(model& m, const linkMsg& msg) {
    const bool news = msg.health.state != m.link.state || msg.health.reason != m.link.reason;
    if (news && !msg.health.online() && !msg.health.reason.empty())
        recordError(m, errorSource::Link, support::Error(msg.health.reason));
    // Taken before m.link is replaced, since it marks the change from offline to online that
    // restarts interrupted history loads.
    const bool back = msg.health.online() && !m.link.online();
    m.link = msg.health;
    // Stored as a point in time so the header can count down: with retryIn at 8 s, it shows 5 s
    // left three seconds later.
    m.retryAt = m.now() + msg.retryIn;
    return back ? retryHistoryCutOffByTheLink(m) : std::vector<Command>{};
}

// How much a counter grew; the counters wrap around (parser::wrappingAdd).
std::int64_t grownBy(std::int64_t before, std::int64_t after) {
    // Unsigned subtraction stays correct across a wrap, where the signed one would overflow: from
    // the largest int64 to the smallest is a growth of 1.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(after) - static_cast<std::uint64_t>(before));
}

void countSkipped(model& m, std::int64_t lines) {
    m.liveStats->CountSkipped(lines);
    if (m.fleetLiveStats) m.fleetLiveStats->CountSkipped(lines);
}

std::vector<Command> onNewLines(model& m, const newLinesMsg& msg) {
    if (msg.health) {
        // Over-long lines never reach the parser; the follow counts them instead.
        const auto overLong = msg.health->skippedLines - m.stream.skippedLines;
        if (overLong > 0) countSkipped(m, static_cast<std::int64_t>(overLong));
        // Replaces m.stream, so the difference above has to come first. skippedLines is a running
        // total: going from 12 to 15 counts 3 more lines.
        onStreamHealth(m, *msg.health);
    }
    const std::int64_t requestsBefore = m.liveStats->TotalRequests;
    const std::int64_t bytesBefore = m.liveStats->TotalBytes;
    parser::LineCounter counter(*m.liveStats, m.fleetLiveStats.get());
    for (const auto& line : msg.lines) counter.Count(line);
    // Has to precede the reads below, which measure what this batch added to the totals.
    counter.Flush();
    const std::int64_t requests = grownBy(requestsBefore, m.liveStats->TotalRequests);
    const std::int64_t bytes = grownBy(bytesBefore, m.liveStats->TotalBytes);
    // Any line ends the quiet time, even one that adds no request; the rates below need at least
    // one counted request.
    if (!msg.lines.empty()) m.lastLineAt = m.now();
    if (requests > 0) m.rates.add(std::chrono::floor<std::chrono::seconds>(m.now()), requests, bytes);
    // An empty batch ends the chain of drains; the next tick starts a new one.
    if (msg.lines.empty()) return {};
    return {drainLines{.waitForLines = true}};  // keep draining while lines keep coming
}

}  // namespace

void recordError(model& m, errorSource source, support::Error err) {
    // One slot per source, indexed by the enum's value: a newer failure replaces the older one.
    m.lastErrors[static_cast<std::size_t>(source)] = recordedError{std::move(err), m.now()};
}

model initialModel(std::shared_ptr<sshclient::Client> client, std::string host, std::string logPath, Clock now) {
    model m;
    m.client = std::move(client);
    m.host = std::move(host);
    m.logPath = std::move(logPath);
    m.doneCh = std::make_shared<std::stop_source>();
    m.lineCh = std::make_shared<support::BoundedQueue<std::string>>(lineQueueCapacity);
    m.streamStatus = std::make_shared<sshclient::StreamStatus>();
    m.liveStats = parser::NewStats(parser::liveKeyLimit);
    m.liveStart = now();
    m.lastLineAt = m.liveStart;
    m.rates = RateMeter(std::chrono::floor<std::chrono::seconds>(m.liveStart));
    // Slot 0 holds the day and slot 1 the week. Both exist from the start because scrolling
    // dereferences slot 0 without a null check.
    m.history = {std::make_shared<historyState>(), std::make_shared<historyState>()};
    // Moved last, because liveStart above still calls now.
    m.now = std::move(now);
    return m;
}

std::vector<Command> Init() { return {startStreaming{}, tick{}, fetchSysStats{}}; }

std::vector<Command> Update(model& m, const Msg& msg) {
    // Every handler must return the same type, hence the explicit empty vectors.
    return std::visit(overloaded{
                          [&](const termkit::elm::KeyMsg& key) { return onKey(m, key); },
                          [&](const termkit::elm::MouseMsg& mouse) {
                              onMouse(m, mouse);
                              return std::vector<Command>{};
                          },
                          [&](const termkit::elm::WindowSizeMsg& size) {
                              m.width = size.width;
                              m.height = size.height;
                              return std::vector<Command>{};
                          },
                          // The dashboard takes no text, and a paste must not act as keys.
                          [&](const termkit::elm::PasteMsg&) { return std::vector<Command>{}; },
                          [&](const errMsg& e) {
                              m.err = e.err;
                              return std::vector<Command>{};
                          },
                          [&](const sysStatsMsg& s) {
                              // The outage is told in the header; the last figures stay.
                              if (s.linkDown) return std::vector<Command>{};
                              // Assigned on success too, which clears an earlier failure. On
                              // failure the old figures stay in the model, but the header shows
                              // n/a.
                              m.hostLoadErr = s.err;
                              if (s.err) recordError(m, errorSource::HostLoad, *s.err);
                              if (s.err) return std::vector<Command>{};
                              m.cpu = s.cpu;
                              m.memUsed = s.memUsed;
                              m.memTotal = s.memTotal;
                              return std::vector<Command>{};
                          },
                          [&](const tickMsg&) { return onTick(m); },
                          [&](const linkMsg& link) { return onLink(m, link); },
                          [&](const newLinesMsg& lines) { return onNewLines(m, lines); },
                          [&](const historyProgressMsg& progress) {
                              applyHistoryProgress(m, progress);
                              return std::vector<Command>{};
                          },
                          [&](const historyLoadedMsg& loaded) {
                              applyHistoryLoaded(m, loaded);
                              return std::vector<Command>{};
                          },
                      },
                      msg);
}

}  // namespace emberwick::tui
