#include "emberwick/internal/sshclient/shell_quote.hpp"

namespace emberwick::sshclient {

std::string shellQuote(std::string_view text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    out += '\'';
    return out;
}

std::string remotePath(std::string_view path) {
    if (path.starts_with('/')) return std::string(path);
    if (path.starts_with("~/")) path.remove_prefix(2);
    return "./" + std::string(path);
}

// sshd only closes a finished session's pipes: a command that does not write (a history load
// in its awk phase) would run on for minutes after emberwick quit or the link dropped. The
// command runs in a process group of its own, and a watcher that reads the session's input,
// which only ends with the session, ends the whole group then. A shell without job control
// off a terminal (dash) would say so on standard error, which the log follow reads: hushed;
// there a remote tail ends at its next write instead.
std::string endsWithTheSession(const std::string& command) {
    return "set -m 2>/dev/null\n(\n" + command +
           "\n) &\np=$!\n{ cat; kill -TERM -- -$p; } >/dev/null 2>&1 &\nwait $p\n";
}

std::string globEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '*' || c == '?' || c == '[' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace emberwick::sshclient
