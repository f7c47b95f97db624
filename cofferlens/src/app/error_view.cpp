#include "cofferlens/src/app/error_view.hpp"

#include <algorithm>
#include <string>

#include "cofferlens/src/app/app.hpp"

namespace cofferlens::app {

void open_error(App& app) {
    if (!app.error) {
        app.status = "no error so far";
        return;
    }
    app.overlay = error_overlay(*app.error);
}

Overlay error_overlay(std::string_view text) {
    Overlay overlay;
    overlay.kind = OverlayKind::Error;
    overlay.title = "Error";
    while (text.ends_with('\n')) text.remove_suffix(1);
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        overlay.lines.emplace_back(std::string(text.substr(start, end - start)));
        start = end + 1;
    }
    return overlay;
}

}  // namespace cofferlens::app
