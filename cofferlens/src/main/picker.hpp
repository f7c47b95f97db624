#pragma once
// The full-screen list from which the user picks one env file.

#include <cstddef>
#include <optional>
#include <vector>

#include "cofferlens/src/envfile/env_file.hpp"
#include "support/result.hpp"
#include "termkit/core/terminal.hpp"

namespace cofferlens::main {

// Shows the non-empty sorted list, each file with the repository restic will open for it
// (credentials masked), with the row `selected` chosen at first. The index chosen with Enter,
// nothing when the user quits, or the error of a failed draw, event wait or event read.
support::Result<std::optional<std::size_t>> run_picker(termkit::core::Terminal& terminal,
                                                       const std::vector<envfile::EnvFile>& files,
                                                       std::size_t selected = 0);

}  // namespace cofferlens::main
