#pragma once
// The full-screen list from which the user picks one env file.

#include <cstddef>
#include <optional>
#include <vector>

#include "cofferlens/src/envfile/env_file.hpp"
#include "support/result.hpp"
#include "termkit/core/frame.hpp"
#include "termkit/core/terminal.hpp"
#include "termkit/widgets/list.hpp"

namespace cofferlens::main {

// Draws the picker for the non-empty sorted list; the list widget keeps `state`'s selected row
// in view.
void draw_picker(termkit::core::Frame& frame, const std::vector<envfile::EnvFile>& files,
                 termkit::widgets::ListState& state);

// The index chosen with Enter, nothing when the user quits, or the error of a failed draw,
// event wait or event read.
support::Result<std::optional<std::size_t>> run_picker(termkit::core::Terminal& terminal,
                                                       const std::vector<envfile::EnvFile>& files);

}  // namespace cofferlens::main
