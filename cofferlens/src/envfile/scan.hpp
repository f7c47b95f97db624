#pragma once
// Finding the env files: hidden regular files in the env directory and in its hidden
// subdirectories (one level down).

#include <filesystem>
#include <vector>

#include "cofferlens/src/envfile/env_file.hpp"
#include "support/result.hpp"

namespace cofferlens::envfile {

// The parsed env files sorted by name (byte-wise, stable), possibly none; or the I/O error
// that made the env directory itself unreadable. Unreadable or non-UTF-8 candidates are
// dropped silently.
support::Result<std::vector<EnvFile>> scan(const std::filesystem::path& env_dir);

}  // namespace cofferlens::envfile
