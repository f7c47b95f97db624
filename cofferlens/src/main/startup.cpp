#include "cofferlens/src/main/startup.hpp"

#include "cofferlens/src/envfile/home.hpp"
#include "termkit/core/text.hpp"

namespace cofferlens::main {

std::optional<std::filesystem::path> env_directory(const Cli& cli) {
    if (cli.env_dir) return std::filesystem::path(*cli.env_dir);
    const auto home = envfile::home_directory();
    if (!home) return std::nullopt;
    return *home / ".restic";
}

std::string no_env_files_message(const std::filesystem::path& env_dir) {
    return "cofferlens: no env files found in " + for_stderr(env_dir.string()) +
           " (expected hidden files like .env, also inside hidden subdirectories)\n";
}

std::string no_pairs_message(const std::string& env_name) {
    return "cofferlens: " + for_stderr(env_name) + " contains no KEY=VALUE pairs\n";
}

std::string skipped_message(const std::string& why) { return "cofferlens: skipped " + for_stderr(why) + "\n"; }

std::string for_stderr(std::string_view text) {
    std::string out;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        out += termkit::core::sanitize(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return out;
        out += '\n';
        start = end + 1;
    }
}

}  // namespace cofferlens::main
