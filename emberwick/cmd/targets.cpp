/*
 * Turns the words of the command line into the list of servers to connect to. parseTargets cuts
 * each word at its first "=", has splitLogin take the login part to pieces, and fills in the
 * common port and log path where the word has none. The first bad word ends the parse with an
 * error that quotes it, so a caller gets either all targets or none. Names are made unique last,
 * as that needs the whole list.
 */
#include "emberwick/cmd/targets.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

namespace emberwick::cmd {
namespace {

// The whole text must be a number: "22x" stops early, while empty or overflowing text sets ec. A
// minus sign is parsed but then fails the range check.
std::optional<int> portOf(std::string_view digits) {
    int port = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (ec != std::errc() || end != digits.data() + digits.size() || port < 1 || port > 65535) return std::nullopt;
    return port;
}

// Splits "user@host:port" (also "user@[v6]:port"); an address with several colons and no
// brackets has no port.
support::Result<ServerTarget> splitLogin(std::string_view word, std::string_view text, int port) {
    const std::size_t at = text.find('@');
    // Keeps the "@", so that login is simply user and host joined again; without one, login is the
    // host alone.
    const std::string_view user = at == std::string_view::npos ? std::string_view() : text.substr(0, at + 1);
    std::string_view host = at == std::string_view::npos ? text : text.substr(at + 1);
    // Unset means no port was given, whereas empty means a colon with nothing behind it, which
    // portOf rejects.
    std::optional<std::string_view> portText;
    if (const std::size_t close = host.find(']'); host.starts_with('[') && close != std::string_view::npos) {
        if (close + 1 < host.size()) portText = host.substr(close + 1);
        host = host.substr(0, close + 1);  // the client takes the address in its brackets
        if (portText && !portText->starts_with(':'))
            return support::fail("invalid target \"" + std::string(word) + "\": text after the address");
        if (portText) portText = portText->substr(1);
    } else if (const std::size_t colon = host.find(':');
               colon != std::string_view::npos && host.find(':', colon + 1) == std::string_view::npos) {
        portText = host.substr(colon + 1);
        host = host.substr(0, colon);
    }
    ServerTarget target{.login = std::string(user) + std::string(host), .port = port, .name = std::string(host)};
    if (portText) {
        const auto parsed = portOf(*portText);
        if (!parsed) return support::fail("invalid port in target \"" + std::string(word) + "\": 1-65535 expected");
        target.port = *parsed;
        target.ownPort = true;
    }
    return target;
}

// Two targets on one host are told apart by their ports, then by their whole words.
void makeNamesUnique(std::vector<ServerTarget>& targets, const std::vector<std::string>& words) {
    const auto clashes = [&](const ServerTarget& t) {
        return std::ranges::count_if(targets, [&](const ServerTarget& o) { return o.name == t.name; }) > 1;
    };
    // Clashes are recorded for the whole list before any name changes. Renaming the first of a
    // pair at once would make the second look unique and leave it without its port.
    std::vector<bool> clash;
    for (const auto& t : targets) clash.push_back(clashes(t));
    for (std::size_t i = 0; i < targets.size(); ++i)
        if (clash[i]) targets[i].name += ":" + std::to_string(targets[i].port);
    // Names that share host and port still clash: "a@lb" and "b@lb=/x.log" are both "lb:22" by now
    // and take their words instead.
    clash.clear();
    for (const auto& t : targets) clash.push_back(clashes(t));
    for (std::size_t i = 0; i < targets.size(); ++i)
        if (clash[i]) targets[i].name = words[i];
}

}  // namespace

support::Result<std::vector<ServerTarget>> parseTargets(const std::vector<std::string>& words, int port,
                                                        const std::string& logPath) {
    std::vector<ServerTarget> targets;
    for (const auto& word : words) {
        // A host name never holds "=", so the first one starts the path.
        const std::size_t eq = word.find('=');
        // Without "=", eq is npos and substr takes the whole word.
        const std::string_view login = std::string_view(word).substr(0, eq);
        if (login.empty()) return support::fail("empty target in \"" + word + "\"");
        auto target = splitLogin(word, login, port);
        if (!target) return support::fail(target.error());
        target->logPath = eq == std::string::npos ? logPath : word.substr(eq + 1);
        if (target->logPath.empty()) return support::fail("empty log path in target \"" + word + "\"");
        targets.push_back(std::move(*target));
    }
    makeNamesUnique(targets, words);
    return targets;
}

}  // namespace emberwick::cmd
