#pragma once
// The overlays over a tab's content: the keys of the tab (`?`) and the last failures of each
// source in full (`e`), whose one-line forms the header can only hint at.

#include <string_view>
#include <vector>

#include "emberwick/internal/tui/model.hpp"
#include "termkit/elm/styled_text.hpp"

namespace emberwick::tui {

struct HelpKey {
    std::string_view keys;
    std::string_view what;
};

// What a dashboard of several servers shows: one of them, or all of them together.
enum class fleetView { None, Server, All };

// Every key the tab answers to, in the order the help lists them.
std::vector<HelpKey> helpKeys(viewTab tab, fleetView fleet = fleetView::None);

// The open overlay, centred in the content area and exactly as large as the area.
termkit::elm::StyledText renderOverlay(const model& m);

}  // namespace emberwick::tui
