/*
 * Recognises in restic's error text that it could not create a lock, and adds --no-lock to
 * argument lists built once the shared policy has given up locking.
 */
#include "cofferlens/src/restic/locking.hpp"

namespace cofferlens::restic {

bool lock_refused(std::string_view error_text) {
    for (std::size_t start = 0; start < error_text.size();) {
        std::size_t end = error_text.find('\n', start);
        if (end == std::string_view::npos) end = error_text.size();
        const std::string_view line = error_text.substr(start, end - start);
        if (line.starts_with("Save(<lock/") && line.find(" returned error") != std::string_view::npos) return true;
        start = end + 1;
    }
    // Another process's lock is no reason to read without one: that process may be deleting.
    return error_text.find("unable to create lock in backend") != std::string_view::npos &&
           error_text.find("already locked") == std::string_view::npos;
}

std::vector<std::string> with_lock_policy(std::vector<std::string> args, const LockPolicy& locking) {
    // Position 1 keeps the option ahead of any `--`, after which it would be read as a path:
    // {"ls", "--", "ID"} becomes {"ls", "--no-lock", "--", "ID"}.
    if (locking.without_lock() && !args.empty()) args.insert(args.begin() + 1, "--no-lock");
    return args;
}

}  // namespace cofferlens::restic
