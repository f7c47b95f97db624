/*
 * Draws the list of failed requests from history slot 0, or a message box when there is no list to
 * show. The scroll offset and page size pick a window of rows, while column widths are worked out
 * from the whole list. The heading and the entries go through the same row builder with the same
 * widths, which keeps them aligned.
 */
#include "emberwick/internal/tui/errors_view.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "emberwick/internal/tui/format.hpp"
#include "emberwick/internal/tui/history.hpp"
#include "emberwick/internal/tui/panel.hpp"
#include "emberwick/internal/tui/styles.hpp"
#include "emberwick/internal/tui/view.hpp"
#include "emberwick/internal/tui/view_text.hpp"
#include "termkit/core/text.hpp"

namespace emberwick::tui {

namespace {

// The panel's border and the column heading take these rows of the content area.
constexpr int errorsChromeRows = 3;
// From this inside width on the time column carries the year.
constexpr int fullTimeWidth = 110;

// Widths are in terminal cells and exclude the single space between columns. timeFormat points at
// a string literal, so nothing has to free it.
struct Columns {
    const char* timeFormat;
    int time, status, server, method, host, ip, uri;  // server 0: one server's list, no column
};

// Measures one chosen text field across every entry, not just the visible ones, so columns do not
// shift while scrolling. An empty list gives the floor.
int widest(const std::vector<parser::ErrorEntry>& errors, std::string parser::ErrorEntry::*field, int floor) {
    int w = floor;
    for (const auto& e : errors) w = std::max(w, termkit::core::display_width(safe(e.*field)));
    return w;
}

// The fixed columns first; host and address get what their longest entry needs up to a share
// of the rest, and the URI takes whatever remains.
Columns columnsFor(const std::vector<parser::ErrorEntry>& errors, int inner) {
    // With inner 106 and no server column, rest is 106 - 14 - 6 - 7 - 5 = 74, the 5 being the
    // gaps. A longest host of 30 is cut to 74 * 3 / 10 = 22, a longest address of 13 fits under
    // 18, and the URI gets 74 - 22 - 13 = 39.
    Columns c{};
    const bool full = inner >= fullTimeWidth;
    c.timeFormat = full ? "%Y-%m-%d %H:%M:%S" : "%m-%d %H:%M:%S";
    c.time = full ? 19 : 14;
    c.status = 6;
    c.method = 7;
    int rest = std::max(inner - c.time - c.status - c.method - 5, 0);
    // A fleet's list says which server answered each request.
    if (std::ranges::any_of(errors, [](const parser::ErrorEntry& e) { return !e.Server.empty(); })) {
        // The extra 1 taken from rest below is the gap that row adds only when this column exists.
        c.server = std::min(widest(errors, &parser::ErrorEntry::Server, 6), std::max(rest / 5, 6));
        rest = std::max(rest - c.server - 1, 0);
    }
    // The minimums 4, 9 and 3 are the lengths of the headings HOST, REMOTE IP and URI, and they
    // hold even when rest is 0.
    c.host = std::min(widest(errors, &parser::ErrorEntry::Host, 4), std::max(rest * 3 / 10, 4));
    c.ip = std::min(widest(errors, &parser::ErrorEntry::RemoteIP, 9), std::max(rest / 4, 9));
    c.uri = std::max(rest - c.host - c.ip, 3);
    return c;
}

StyledText cell(std::string_view raw, int width, const termkit::elm::Style& style = {}) {
    return fitBlock(styledLine(style, raw), width, 1);
}

// Time and status arrive already styled because their colours differ from the rest of the line;
// the other fields share one style.
StyledText row(const Columns& c, const StyledText& time, const StyledText& status, std::string_view server,
               std::string_view method, std::string_view host, std::string_view ip, std::string_view uri,
               const termkit::elm::Style& style) {
    const StyledText gap(" ");
    StyledText line = fitBlock(time, c.time, 1) + gap + fitBlock(status, c.status, 1) + gap;
    if (c.server > 0) line += cell(server, c.server, style) + gap;
    return line + cell(method, c.method, style) + gap + cell(host, c.host, style) + gap + cell(ip, c.ip, style) + gap +
           cell(uri, c.uri, style);
}

}  // namespace

// At least one row, however small the area; a height of 20 gives 17.
int errorsPageSize(const model& m) { return std::max(contentArea(m).height - errorsChromeRows, 1); }

// The stored offset is left unchanged. With 50 errors and 17 rows an offset of 40 becomes 33, so
// the last page stays full. The inner max keeps the upper bound from going below 0 when the list
// is shorter than a page.
int errorsFirstRow(const model& m) {
    const int n = static_cast<int>(m.history[0]->errors.size());
    return std::clamp(m.errorsScrollOffset, 0, std::max(n - errorsPageSize(m), 0));
}

StyledText renderErrors(const model& m) {
    const Styles& s = styles();
    const historyState& h = *m.history[0];
    // The order matters: an empty list means no failed requests only once loading, never loaded
    // and failed have been ruled out.
    if (h.loading) return messageBox(s.warnStyle, loadingBanner(h, "ERRORS"));
    if (!h.loaded) return messageBox(s.mutedStyle, "No data loaded.");
    if (h.err) return messageBox(s.errorStyle, "ERROR: " + h.err->one_line());
    if (h.errors.empty()) return messageBox(s.mutedStyle, "No 4xx/5xx requests found in the last 24 hours.");

    const ContentArea area = contentArea(m);
    const int n = static_cast<int>(h.errors.size());
    const int first = errorsFirstRow(m);
    const int last = std::min(n, first + errorsPageSize(m));
    const Columns c = columnsFor(h.errors, area.width - 4);

    std::vector<StyledText> lines = {row(c, styled(s.labelStyle, "TIME"), styled(s.labelStyle, "STATUS"), "SERVER",
                                         "METHOD", "HOST", "REMOTE IP", "URI", s.labelStyle)};
    for (int i = first; i < last; ++i) {
        const parser::ErrorEntry& e = h.errors[static_cast<std::size_t>(i)];
        // A 404 gets the warning style, a 503 the error style.
        lines.push_back(row(c, StyledText(localTime(e.Time, c.timeFormat)),
                            styled(e.Status < 500 ? s.warnStyle : s.errorStyle, fmt::format("{}", e.Status)), e.Server,
                            e.Method, e.Host, e.RemoteIP, e.URI, {}));
    }
    // For all servers together loadedAt is the earliest of their load times, so the age shown is
    // that of the oldest data.
    const std::string title =
        fmt::format("RECENT 4xx/5xx ERRORS — {} entries — updated {} ago", n, formatDuration(m.now() - h.loadedAt));
    // Counted from 1: first 33 and last 50 read as 34–50 of 50. The list is not empty here, so the
    // range holds at least one entry.
    const std::string position = fmt::format("{}–{} of {}", first + 1, last, n);
    return panel(title, lines, {area.width, area.height}, position, reloadingNote(h));
}

}  // namespace emberwick::tui
