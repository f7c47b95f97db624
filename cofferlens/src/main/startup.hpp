#pragma once
// Start-up steps that come before the terminal is touched.

#include <filesystem>
#include <optional>
#include <string>

#include "cofferlens/src/main/cli.hpp"

namespace cofferlens::main {

// The --env-dir value as typed, or ~/.restic; nothing when there is no home directory.
std::optional<std::filesystem::path> env_directory(const Cli& cli);

std::string no_env_files_message(const std::filesystem::path& env_dir);
std::string no_pairs_message(const std::string& env_name);

}  // namespace cofferlens::main
