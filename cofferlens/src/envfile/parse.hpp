#pragma once
// The env-file line format: shell-like KEY=VALUE lines, optional "export ", comments.

#include <string_view>

#include "cofferlens/src/envfile/env_file.hpp"

namespace cofferlens::envfile {

// Parses a whole file's text (already known to be UTF-8). Lines that do not follow the
// format are skipped; a later line with the same key wins.
Vars parse(std::string_view content);

}  // namespace cofferlens::envfile
