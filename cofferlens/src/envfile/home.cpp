/*
 * Finds the home directory and resolves a leading `~` against it, asking the system anew on each
 * call.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "cofferlens/src/envfile/home.hpp"

namespace cofferlens::envfile {

std::optional<std::filesystem::path> home_directory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    // sysconf gives -1 when it knows no limit; the buffer then gets 16384 bytes.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found) != 0 || found == nullptr) return std::nullopt;
    if (found->pw_dir == nullptr || *found->pw_dir == '\0') return std::nullopt;
    // `pw_dir` points into `buf`, so the path is built here, before the buffer is freed.
    return found->pw_dir;
}

std::filesystem::path expand_tilde(std::string_view text) {
    if (text != "~" && !text.starts_with("~/")) return std::filesystem::path(text);
    const auto home = home_directory();
    if (!home) return std::filesystem::path(text);
    if (text == "~") return *home;
    return *home / std::filesystem::path(text.substr(2));
}

}  // namespace cofferlens::envfile
