/*
 * Turns the servers' snapshots into the SERVERS table. Column widths are worked out once per
 * render from the names and the panel's inside width, and the heading and each row are laid out
 * from that same set, which keeps them aligned. State and reason are read in the same order of
 * precedence, so the two cells of a row agree. The reason also decides which servers move to the
 * top when the panel is too short.
 */
#include "emberwick/internal/tui/servers_view.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "emberwick/internal/tui/format.hpp"
#include "emberwick/internal/tui/styles.hpp"
#include "emberwick/internal/tui/view_text.hpp"
#include "termkit/core/text.hpp"

namespace emberwick::tui {
namespace {

using State = sshclient::StreamHealth::State;
using termkit::elm::StyledText;

// From this inside width on, memory shows as used/total and the reason of a fault follows.
constexpr int wideWidth = 110;
constexpr int minWhyWidth = 12;
constexpr int stateWidth = 9, requestsWidth = 11, rateWidth = 9, errorsWidth = 8, cpuWidth = 6;

// Widths that depend on the servers and the panel; a `why` of 0 means that column is left out of
// heading and rows alike.
struct Columns {
    int name, mem, why;
};

// With `inner` 76 and a 16-column name, the fixed part is 53 (43 of figures and state, 4 of
// memory, 6 gaps), which leaves 76 - 53 - 16 - 1 = 6 for the reason: under 12, so it is dropped.
// With `inner` 196 the fixed part is 65 and the reason gets 114.
Columns columnsFor(const std::vector<serverSummary>& servers, int inner) {
    Columns c{};
    c.mem = inner >= wideWidth ? 16 : 4;
    // Starts at the width of the heading SERVER, so short names do not cut it while there is room.
    int widest = 6;
    for (const auto& s : servers) widest = std::max(widest, termkit::core::display_width(safe(s.name)));
    const int fixed = stateWidth + requestsWidth + rateWidth + errorsWidth + cpuWidth + c.mem + 6;
    // The inner max keeps the upper bound at 4 or more; std::clamp is undefined when its bounds
    // cross.
    c.name = std::clamp(widest, 4, std::max(inner - fixed, 4));
    // A reason in fewer columns says nothing; `e` shows it in full anyway.
    c.why = inner - fixed - c.name - 1;
    if (c.why < minWhyWidth) c.why = 0;
    return c;
}

StyledText cell(const StyledText& text, int width) { return fitBlock(text, width, 1); }

// Right-aligned in `width` columns.
StyledText number(const termkit::elm::Style& style, const std::string& text, int width) {
    // Padding counts bytes, so `text` has to be ASCII. Text longer than `width` is not cut and
    // shifts the columns after it.
    return styled(
        style, std::string(static_cast<std::size_t>(std::max(width - static_cast<int>(text.size()), 0)), ' ') + text);
}

// A fault or a lost link outranks the stream's state, which may still be the one from before the
// outage.
StyledText stateOf(const serverSummary& s) {
    const Styles& st = styles();
    if (s.fault || !s.link.online()) return styled(st.errorStyle, "OFFLINE");
    switch (s.stream.state) {
        case State::Starting: return styled(st.mutedStyle, "STARTING");
        case State::Following: return styled(st.valueStyle, "FOLLOWING");
        case State::LogError: return styled(st.errorStyle, "LOG ERROR");
        case State::Ended: return styled(st.errorStyle, "ENDED");
    }
    return {};
}

// Empty when there is nothing to explain; renderServers takes a non-empty reason as the sign of
// trouble.
std::string whyOf(const serverSummary& s) {
    if (s.fault) return s.fault->one_line();
    if (!s.link.online()) return s.link.reason.empty() ? std::string("reconnecting") : s.link.reason;
    if (s.stream.state == State::LogError || s.stream.state == State::Ended) return s.stream.reason;
    return {};
}

StyledText row(const Columns& c, const serverSummary& s) {
    const Styles& st = styles();
    const StyledText gap(" ");
    // Without a known total the share is 0 instead of a division by zero; 512 of 2048 gives 25%.
    const double memPercent =
        s.memTotal >= 1 ? static_cast<double>(s.memUsed) / static_cast<double>(s.memTotal) * 100 : 0;
    const std::string mem =
        c.mem > 4 ? fmt::format("{}/{} MB", s.memUsed, s.memTotal) : fmt::format("{:.0f}%", memPercent);
    const auto load = [&](const std::string& text, int width) {
        return s.loadKnown ? number(st.valueStyle, text, width) : number(st.mutedStyle, "n/a", width);
    };
    StyledText line =
        cell(StyledText::singleLine(s.name), c.name) + gap + cell(stateOf(s), stateWidth) + gap +
        number(st.valueStyle, formatComma(s.requests), requestsWidth) + gap +
        number({}, fmt::format("{:.2f}", s.requestsPerSec), rateWidth) + gap +
        number(s.serverErrors > 0 ? st.errorStyle : st.mutedStyle, formatComma(s.serverErrors), errorsWidth) + gap +
        load(fmt::format("{:.1f}%", s.cpu), cpuWidth) + gap + load(mem, c.mem);
    // The reason may hold line breaks; styledLine keeps it to one line, as a row must be.
    if (c.why > 0) line += gap + cell(styledLine(st.errorStyle, whyOf(s)), c.why);
    return line;
}

StyledText heading(const Columns& c) {
    const auto& label = styles().labelStyle;
    const StyledText gap(" ");
    StyledText line = cell(styled(label, "SERVER"), c.name) + gap + cell(styled(label, "STATE"), stateWidth) + gap +
                      number(label, "REQUESTS", requestsWidth) + gap + number(label, "REQ/S", rateWidth) + gap +
                      number(label, "5XX", errorsWidth) + gap + number(label, "CPU", cpuWidth) + gap +
                      number(label, "MEM", c.mem);
    if (c.why > 0) line += gap + cell(styled(label, "WHY"), c.why);
    return line;
}

}  // namespace

int serversPanelHeight(const std::vector<serverSummary>& servers) { return static_cast<int>(servers.size()) + 3; }

StyledText renderServers(const std::vector<serverSummary>& servers, PanelSize size) {
    // Two border columns and one column of padding on each side are not available to the table.
    const Columns c = columnsFor(servers, size.width - 4);
    const int shownRows = std::clamp(size.height - 3, 0, static_cast<int>(servers.size()));
    // When not all fit, those that need a look come first: a silent server must not hide
    // below the last row.
    std::vector<const serverSummary*> order;
    for (const auto& s : servers) order.push_back(&s);
    // Stable, so both groups keep the servers' order. When all fit, nothing moves and rows do not
    // jump as states change.
    if (shownRows < static_cast<int>(servers.size()))
        std::ranges::stable_partition(order, [](const serverSummary* s) { return !whyOf(*s).empty(); });
    std::vector<StyledText> lines = {heading(c)};
    for (int i = 0; i < shownRows; ++i) lines.push_back(row(c, *order[static_cast<std::size_t>(i)]));
    const std::string note = shownRows < static_cast<int>(servers.size())
                                 ? fmt::format("{} of {} · Tab shows one", shownRows, servers.size())
                                 : std::string("Tab shows one");
    return panel("SERVERS", lines, size, note);
}

}  // namespace emberwick::tui
