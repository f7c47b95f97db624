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
