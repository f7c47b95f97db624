#include "cofferlens/src/main/startup.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace cofferlens::main {

std::optional<std::filesystem::path> home_directory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || *found->pw_dir == '\0') {
        return std::nullopt;
    }
    return found->pw_dir;
}

std::optional<std::filesystem::path> env_directory(const Cli& cli) {
    if (cli.env_dir) return std::filesystem::path(*cli.env_dir);
    const auto home = home_directory();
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
