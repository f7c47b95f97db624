#pragma once
// The dashboard's screens: pure functions of the model and its clock.

#include "emberwick/internal/tui/errors_view.hpp"
#include "emberwick/internal/tui/history_view.hpp"
#include "emberwick/internal/tui/live_view.hpp"
#include "emberwick/internal/tui/model.hpp"
#include "termkit/elm/styled_text.hpp"

namespace emberwick::tui {

using termkit::elm::StyledText;

// The whole frame, exactly as large as the terminal: the header and the tab bar on the top
// rows, the footer on the last, the selected tab cut or padded to the rows in between; or
// only the fatal error.
StyledText View(const model& m);

// The cells a tab has between the tab bar and the footer.
struct ContentArea {
    int width = 0;
    int height = 0;
};
ContentArea contentArea(const model& m);

StyledText renderHeader(const model& m);
StyledText renderTabBar(const model& m);

}  // namespace emberwick::tui
