#pragma once
// The ERRORS tab.

#include "emberwick/internal/tui/model.hpp"
#include "termkit/elm/styled_text.hpp"

namespace emberwick::tui {

using termkit::elm::StyledText;

StyledText renderErrors(const model& m);
// Error rows one screen of the errors tab shows, and the first one shown (the scroll offset
// held within the list).
int errorsPageSize(const model& m);
int errorsFirstRow(const model& m);

}  // namespace emberwick::tui
