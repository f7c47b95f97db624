#pragma once
// Start-up steps that come before the terminal is touched.

#include <filesystem>
#include <optional>
#include <string>

#include "cofferlens/src/main/cli.hpp"

namespace cofferlens::main {

// The --env-dir value as typed, or ~/.restic; nothing when there is no home directory.
std::optional<std::filesystem::path> env_directory(const Cli& cli);

// The messages printed on stderr; each quotes outside text (directory and file names, restic's
// errors) only through for_stderr.
std::string no_env_files_message(const std::filesystem::path& env_dir);
std::string no_pairs_message(const std::string& env_name);
std::string skipped_message(const std::string& why);

// Outside text made harmless for a terminal: every line sanitised (control characters and
// escape sequences made visible), the line breaks kept.
std::string for_stderr(std::string_view text);

}  // namespace cofferlens::main
