/*
 * Builds a command prefix that remounts a directory read-only in a private mount namespace, and
 * tries each form with a real write before returning it.
 */
#include "tests/support/read_only_mount.hpp"

#include <filesystem>

#include "tests/support/process.hpp"

namespace fixtures {

std::variant<std::vector<std::string>, std::string> read_only_prefix(const std::string& dir) {
    std::string why;
    for (const char* flags : {"-rm", "-m"}) {
        // sh -c takes dir as $0 and the caller's command as "$@"; exec then makes the exit status
        // the command's own.
        std::vector<std::string> prefix{
            "unshare", flags, "--", "sh", "-c", "mount --bind -o ro \"$0\" \"$0\" && exec \"$@\"", dir};
        // The probe: inside, a file cannot be made in the directory.
        std::vector<std::string> probe = prefix;
        // The "!" gives exit 0 only if the mount worked and touch failed.
        probe.insert(probe.end(), {"sh", "-c", "! touch \"$1\"/.read-only-probe 2>/dev/null", "sh", dir});
        const auto result = run(probe, {.timeout = std::chrono::seconds(10)});
        std::error_code ignored;
        if (std::filesystem::remove(dir + "/.read-only-probe", ignored)) continue;  // the mount was not read-only
        if (result.exit_code == 0) return prefix;
        why += std::string(why.empty() ? "" : "; ") + "unshare " + flags + ": " +
               (result.err.empty() ? "exit " + std::to_string(result.exit_code) : result.err);
    }
    return "no read-only bind mount here (" + why + ")";
}

std::string shell_words(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& word : words) {
        if (!out.empty()) out += ' ';
        out += '\'';
        // A quote closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
        for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        out += '\'';
    }
    return out;
}

}  // namespace fixtures
