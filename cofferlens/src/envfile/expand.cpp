/*
 * Rewrites the home-directory shorthands in a parsed variable map. with_home_expanded visits each
 * entry once; the key, or for RESTIC_REPOSITORY the value, decides whether expand_home runs on it.
 * Entries that are not chosen stay exactly as parsed.
 */
#include "cofferlens/src/envfile/expand.hpp"

#include <array>

namespace cofferlens::envfile {
namespace {

constexpr std::string_view local_prefix = "local:";

bool is_identifier_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_backend_name_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

bool is_path_key(std::string_view key) {
    constexpr std::array<std::string_view, 4> paths = {"RESTIC_CACHE_DIR", "RESTIC_CACERT", "RESTIC_TLS_CLIENT_CERT",
                                                       "GOOGLE_APPLICATION_CREDENTIALS"};
    // The size test demands at least one character before the suffix, so a key that is just
    // "_FILE" is no path key.
    if (key.size() > 5 && key.ends_with("_FILE")) return true;
    for (const auto path : paths) {
        if (key == path) return true;
    }
    return false;
}

bool is_local_repository(std::string_view location) {
    // Must come first: "local" consists of backend-name characters, so the loop below would take
    // "local:/srv" for a remote location.
    if (location.starts_with(local_prefix)) return true;
    // A backend is named by lower-case letters and digits before the first colon ("s3:",
    // "rest:", "sftp:"); a local path has a slash, a `~` or a `$` before any colon.
    const std::size_t colon = location.find(':');
    if (colon == std::string_view::npos || colon == 0) return true;
    for (const char c : location.substr(0, colon)) {
        if (!is_backend_name_char(c)) return true;
    }
    return false;
}

std::string expand_home(std::string_view value, std::string_view home) {
    std::string out;
    std::size_t at = 0;
    // `at` skips the `~` but not the slash, so "~/pw" becomes the home directory followed by
    // "/pw".
    if (value == "~" || value.starts_with("~/")) {
        out = home;
        at = 1;
    }
    while (at < value.size()) {
        const std::size_t dollar = value.find('$', at);
        out += value.substr(at, dollar == std::string_view::npos ? std::string_view::npos : dollar - at);
        if (dollar == std::string_view::npos) break;
        const std::string_view rest = value.substr(dollar);
        if (rest.starts_with("${HOME}")) {
            out += home;
            at = dollar + 7;
        } else if (rest.starts_with("$HOME") && (rest.size() == 5 || !is_identifier_char(rest[5]))) {
            out += home;
            at = dollar + 5;
        } else {
            // Only the `$` is copied and the search resumes right after it, so "$$HOME" gives a
            // `$` followed by the home directory.
            out += '$';
            at = dollar + 1;
        }
    }
    return out;
}

Vars with_home_expanded(Vars vars, const std::optional<std::filesystem::path>& home) {
    if (!home) return vars;
    const std::string home_text = home->string();
    for (auto& [key, value] : vars) {
        if (is_path_key(key)) {
            value = expand_home(value, home_text);
        } else if (key == "RESTIC_REPOSITORY" && is_local_repository(value)) {
            const bool prefixed = value.starts_with(local_prefix);
            // The prefix comes off first because expand_home accepts `~` only at the start. `path`
            // points into `value`, which is replaced only once the new string is complete.
            const std::string_view path = std::string_view(value).substr(prefixed ? local_prefix.size() : 0);
            value = std::string(prefixed ? local_prefix : "") + expand_home(path, home_text);
        }
    }
    return vars;
}

}  // namespace cofferlens::envfile
