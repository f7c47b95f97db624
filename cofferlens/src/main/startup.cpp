#include "cofferlens/src/main/startup.hpp"

#include "cofferlens/src/envfile/home.hpp"

namespace cofferlens::main {

std::optional<std::filesystem::path> env_directory(const Cli& cli) {
    if (cli.env_dir) return std::filesystem::path(*cli.env_dir);
    const auto home = envfile::home_directory();
    if (!home) return std::nullopt;
    return *home / ".restic";
}

std::string no_env_files_message(const std::filesystem::path& env_dir) {
    return "cofferlens: no env files found in " + env_dir.string() +
           " (expected hidden files like .env, also inside hidden subdirectories)\n";
}

std::string no_pairs_message(const std::string& env_name) {
    return "cofferlens: " + env_name + " contains no KEY=VALUE pairs\n";
}

}  // namespace cofferlens::main
