#include <algorithm>

#include <fmt/format.h>

#include "emberwick/internal/tui/format.hpp"
#include "emberwick/internal/tui/styles.hpp"
#include "emberwick/internal/tui/view.hpp"
#include "emberwick/internal/tui/view_text.hpp"
#include "termkit/elm/style.hpp"

namespace emberwick::tui {

using termkit::elm::render;

namespace {

// The columns after the status: method, host, client address, URI.
std::string rowTail(std::string_view method, std::string_view host, std::string_view ip, std::string_view uri) {
    return padRight(method, 7) + " " + padRight(host, 28) + " " + padRight(ip, 16) + " " + safe(uri);
}

}  // namespace

StyledText renderErrors(const model& m) {
    const Styles& s = styles();
    const historyState& h = *m.history[0];
    if (h.loading) return messageBox(s.warnStyle, "▒▒ LOADING ERRORS ▒▒");
    if (!h.loaded) return messageBox(s.mutedStyle, "No data loaded.");
    if (h.err) return messageBox(s.errorStyle, "ERROR: " + h.err->one_line());
    if (h.errors.empty()) return messageBox(s.mutedStyle, "No 4xx/5xx requests found in the last 24 hours.");

    const int n = static_cast<int>(h.errors.size());
    const int visible = std::max(3, m.height - 10);
    int first = m.errorsScrollOffset;
    if (first > n - visible) first = n > visible ? n - visible : 0;
    first = std::max(first, 0);
    const int last = std::min(n, first + visible);
    const int uriLimit = std::max(20, m.width - 91);

    std::vector<StyledText> lines = {
        styled(s.labelStyle, fmt::format("RECENT 4xx/5xx ERRORS — {} entries — updated {} ago", n,
                                         formatDuration(m.now() - h.loadedAt))),
        StyledText(""),
        styled(s.labelStyle, padRight("TIME", 19) + " " + padRight("STATUS", 7) + " " +
                                 rowTail("METHOD", "HOST", "REMOTE IP", "URI")),
    };
    for (int i = first; i < last; ++i) {
        const parser::ErrorEntry& e = h.errors[static_cast<std::size_t>(i)];
        const std::string code = fmt::format("{}", e.Status);
        lines.push_back(
            StyledText(localTime(e.Time, "%Y-%m-%d %H:%M:%S") + " ") +
            styled(e.Status < 500 ? s.warnStyle : s.errorStyle, code) +
            StyledText::singleLine(padRight("", 7 - static_cast<int>(code.size())) + " " +
                                   rowTail(e.Method, truncate(e.Host, 27), e.RemoteIP, truncate(e.URI, uriLimit - 1))));
    }
    return render(widePanelStyle(m.width), joinLines(lines));
}

}  // namespace emberwick::tui
