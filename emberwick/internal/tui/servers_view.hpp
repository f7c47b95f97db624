#pragma once
// The SERVERS panel of a fleet's LIVE tab: one row per server with its state and figures.

#include <vector>

#include "emberwick/internal/tui/model.hpp"
#include "emberwick/internal/tui/panel.hpp"
#include "termkit/elm/styled_text.hpp"

namespace emberwick::tui {

// The rows the panel wants for `servers`: heading, one per server, borders.
int serversPanelHeight(const std::vector<serverSummary>& servers);
// The panel at `size`; servers beyond its rows are left out and the note says how many show.
termkit::elm::StyledText renderServers(const std::vector<serverSummary>& servers, PanelSize size);

}  // namespace emberwick::tui
