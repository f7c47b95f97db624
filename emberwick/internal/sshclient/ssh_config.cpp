/*
 * Walks the configuration text once from top to bottom, cutting each line into words and letting
 * Host and Match lines switch on or off whether the settings below them count for the asked host.
 * A setting that counts is stored only while its field is still unset, except key files, which
 * collect in file order. Host names and key files pass through placeholder expansion on the way
 * in; the other values are stored as written. Nothing is reported as an error: a line that cannot
 * be used is passed over.
 */
#include "emberwick/internal/sshclient/ssh_config.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <utility>

namespace emberwick::sshclient {
namespace {

std::string lowered(std::string_view text) {
    std::string out(text);
    // The lambda takes unsigned char because tolower is undefined for the negative values a plain
    // char may hold.
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// ssh's glob: * any run, ? any one character.
bool globMatches(std::string_view pattern, std::string_view text) {
    if (pattern.empty()) return text.empty();
    if (pattern.front() == '*') {
        // Tries the star at every length from nothing to the whole rest. "*.lan" against "a.lan"
        // fails at skip 0 and matches at skip 1, where ".lan" is left.
        for (std::size_t skip = 0; skip <= text.size(); ++skip)
            if (globMatches(pattern.substr(1), text.substr(skip))) return true;
        return false;
    }
    // Comes after the star case, since a trailing star still matches when the text is used up.
    if (text.empty()) return false;
    if (pattern.front() != '?' && std::tolower(static_cast<unsigned char>(pattern.front())) !=
                                      std::tolower(static_cast<unsigned char>(text.front())))
        return false;
    return globMatches(pattern.substr(1), text.substr(1));
}

// The words of a line: blanks or one "=" part keyword from value; "…" keeps blanks in a word.
std::vector<std::string> words(std::string_view line) {
    std::vector<std::string> out;
    std::string word;
    bool quoted = false;
    bool inWord = false;
    for (const char c : line) {
        if (c == '"') {
            quoted = !quoted;
            // A quote alone begins a word, so "" gives an empty word instead of none.
            inWord = true;
            continue;
        }
        // An = splits only while no word is finished: "User=ann" gives two words, but a later a=b
        // stays whole.
        if (!quoted && (c == ' ' || c == '\t' || (c == '=' && out.empty()))) {
            if (inWord) out.push_back(std::exchange(word, {}));
            inWord = false;
            continue;
        }
        word += c;
        inWord = true;
    }
    if (inWord) out.push_back(word);
    return out;
}

// A Host line matches when one of its patterns does and none of its negated ones.
bool hostLineMatches(const std::vector<std::string>& patterns, std::string_view host) {
    bool any = false;
    // Starts at 1 because the first word is the keyword itself.
    for (std::size_t i = 1; i < patterns.size(); ++i) {
        const std::string_view pattern = patterns[i];
        if (pattern.starts_with('!')) {
            // Returns at once, so a negated match wins wherever it stands in the line.
            if (globMatches(pattern.substr(1), host)) return false;
        } else if (globMatches(pattern, host)) {
            any = true;
        }
    }
    return any;
}

std::string expanded(std::string_view value, std::string_view host, std::string_view home, std::string_view user) {
    std::string out;
    if (value.starts_with("~/")) {
        out = std::string(home) + "/";
        value.remove_prefix(2);
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A percent sign at the very end has no token after it and is kept as it is.
        if (value[i] != '%' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char token = value[++i];
        if (token == 'h') out += host;
        else if (token == 'd') out += home;
        else if (token == 'u') out += user;
        else if (token == '%') out += '%';
        else out += std::string("%") + token;
    }
    return out;
}

}  // namespace

HostConfig hostConfig(std::string_view configText, std::string_view host, std::string_view home,
                      std::string_view localUser) {
    HostConfig config;
    bool applies = true;  // lines before the first Host or Match apply to every host
    while (!configText.empty()) {
        const auto lf = configText.find('\n');
        std::string_view line = configText.substr(0, lf);
        configText.remove_prefix(lf == std::string_view::npos ? configText.size() : lf + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const auto parts = words(line);
        if (parts.empty() || parts.front().starts_with('#')) continue;
        const std::string keyword = lowered(parts.front());
        if (keyword == "host") {
            applies = hostLineMatches(parts, host);
            continue;
        }
        if (keyword == "match") {
            // Stays off until the next Host line decides again.
            applies = false;
            continue;
        }
        if (!applies || parts.size() < 2) continue;
        const std::string& value = parts[1];
        if (keyword == "hostname" && !config.hostName) {
            config.hostName = expanded(value, host, home, localUser);
        } else if (keyword == "user" && !config.user) {
            config.user = value;
        } else if (keyword == "port" && !config.port) {
            int port = 0;
            // The whole value must be a number in range; "22x" leaves the port unset, so a later
            // Port line can still supply it.
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
            if (error == std::errc() && end == value.data() + value.size() && port >= 1 && port <= 65535)
                config.port = port;
        } else if (keyword == "identityfile") {
            config.identityFiles.push_back(expanded(value, host, home, localUser));
        } else if (keyword == "proxyjump" && !config.proxyJump) {
            config.proxyJump = value;
        }
    }
    return config;
}

}  // namespace emberwick::sshclient
