#include "emberwick/internal/tui/update.hpp"

#include "emberwick/internal/parser/log_entry.hpp"
#include "emberwick/internal/tui/overloaded.hpp"

namespace emberwick::tui {
namespace {

std::vector<Command> selectTab(model& m, viewTab tab) {
    m.activeTab = tab;
    m.errorsScrollOffset = 0;
    if (tab == tabLive) return {};
    return ensureHistory(m, tab == tabErrors ? tabDay : tab);
}

std::vector<Command> onKey(model& m, const termkit::elm::KeyMsg& key) {
    if (key.key == "1") return selectTab(m, tabLive);
    if (key.key == "2") return selectTab(m, tabDay);
    if (key.key == "3") return selectTab(m, tabWeek);
    if (key.key == "4") return selectTab(m, tabErrors);
    if (key.key == "q" || key.key == "ctrl+c") {
        m.doneCh->request_stop();  // a no-op after the first time
        return {quit{}};
    }
    return {};
}

void onMouse(model& m, const termkit::elm::MouseMsg& mouse) {
    if (m.activeTab != tabErrors) return;
    if (mouse.button == termkit::elm::MouseButton::WheelUp && m.errorsScrollOffset > 0) --m.errorsScrollOffset;
    if (mouse.button == termkit::elm::MouseButton::WheelDown) ++m.errorsScrollOffset;
}

std::vector<Command> onTick(model& m) {
    ++m.ticks;
    std::vector<Command> cmds = {tick{}, drainLines{}};
    if (m.ticks % 5 == 0) cmds.emplace_back(fetchSysStats{});
    std::vector<Command> refresh;
    if (m.activeTab == tabErrors) refresh = maybeRefreshHistory(m, tabDay);
    if (m.activeTab == tabDay || m.activeTab == tabWeek) refresh = maybeRefreshHistory(m, m.activeTab);
    cmds.insert(cmds.end(), refresh.begin(), refresh.end());
    return cmds;
}

std::vector<Command> onNewLines(model& m, const newLinesMsg& msg) {
    if (msg.health) {
        // Over-long lines never reach the parser; the follow counts them instead.
        const auto overLong = msg.health->skippedLines - m.stream.skippedLines;
        if (overLong > 0) m.liveStats->CountSkipped(static_cast<std::int64_t>(overLong));
        m.stream = *msg.health;
    }
    std::int64_t requests = 0;
    std::int64_t bytes = 0;
    for (const auto& line : msg.lines) {
        if (auto entry = parser::ParseLine(line)) {
            m.liveStats->Add(*entry);
            ++requests;
            bytes += entry->Size;
        } else {
            m.liveStats->CountSkipped();
        }
    }
    if (requests > 0) m.rates.add(std::chrono::floor<std::chrono::seconds>(m.now()), requests, bytes);
    if (msg.lines.empty()) return {};
    return {drainLines{.waitForLines = true}};  // keep draining while lines keep coming
}

}  // namespace

model initialModel(std::shared_ptr<sshclient::Client> client, std::string host, std::string logPath, Clock now) {
    model m;
    m.client = std::move(client);
    m.host = std::move(host);
    m.logPath = std::move(logPath);
    m.doneCh = std::make_shared<std::stop_source>();
    m.lineCh = std::make_shared<support::BoundedQueue<std::string>>(lineQueueCapacity);
    m.streamStatus = std::make_shared<sshclient::StreamStatus>();
    m.liveStats = parser::NewStats();
    m.liveStart = now();
    m.rates = RateMeter(std::chrono::floor<std::chrono::seconds>(m.liveStart));
    m.history = {std::make_shared<historyState>(), std::make_shared<historyState>()};
    m.now = std::move(now);
    return m;
}

std::vector<Command> Init() { return {startStreaming{}, tick{}, fetchSysStats{}}; }

std::vector<Command> Update(model& m, const Msg& msg) {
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
                              m.hostLoadErr = s.err;
                              if (s.err) return std::vector<Command>{};
                              m.cpu = s.cpu;
                              m.memUsed = s.memUsed;
                              m.memTotal = s.memTotal;
                              return std::vector<Command>{};
                          },
                          [&](const tickMsg&) { return onTick(m); },
                          [&](const newLinesMsg& lines) { return onNewLines(m, lines); },
                          [&](const historyLoadedMsg& loaded) {
                              applyHistoryLoaded(m, loaded);
                              return std::vector<Command>{};
                          },
                      },
                      msg);
}

}  // namespace emberwick::tui
