#pragma once
// The running restore's line in the status row: a bar, the share, the bytes of the total, the
// rate and the time left, as many as fit.

#include <string_view>

#include "cofferlens/src/app/restore_progress.hpp"
#include "termkit/widgets/text.hpp"

namespace cofferlens::ui {

// "███████░░░░░░░ 42%  12.3 MiB of 29.1 MiB · 4.2 MiB/s · 4 s left · Esc stops", within
// `width` columns: the hint goes first, then the time left, then the rate, and the bar narrows
// to 10 columns before any of them. Without a known total: "⠋ restored 12.3 MiB · 4.2 MiB/s · …".
termkit::widgets::Line progress_line(const app::ProgressFigures& figures, int width, std::string_view spinner);

}  // namespace cofferlens::ui
