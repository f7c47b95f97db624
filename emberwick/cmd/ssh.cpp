#include "emberwick/cmd/ssh.hpp"

#include <unistd.h>

#include <cstdlib>
#include <future>
#include <iostream>
#include <memory>
#include <string_view>

#include <fmt/format.h>

#include "emberwick/cmd/targets.hpp"
#include "emberwick/internal/sshclient/client.hpp"
#include "emberwick/internal/tui/dashboard.hpp"
#include "termkit/core/text.hpp"

namespace emberwick::cmd {
namespace {

constexpr const char* examples =
    "Examples:\n"
    "  emberwick ssh root@192.168.1.10\n"
    "  emberwick ssh -p 2222 admin@web.example.com\n"
    "  emberwick ssh -l /var/log/caddy/access.log root@192.168.1.10\n"
    "  emberwick ssh root@web1 root@web2=/srv/caddy/access.log admin@web3:2222\n"
    "  emberwick ssh web1                 # Host web1 of ~/.ssh/config\n"
    "\n"
    "In the dashboard, ? lists the keys of the current tab.\n";

// Shows the targets as "TARGET..." in the usage line.
class SshFormatter : public CLI::Formatter {
public:
    std::string make_option_usage(const CLI::Option* option) const override { return option->get_name() + "..."; }
};

// The usage text of ssh, as printed after its errors.
std::string usage(const CLI::App& ssh) { return ssh.help(ssh.get_parent() ? ssh.get_parent()->get_name() : ""); }

}  // namespace

CLI::App* addSshCommand(CLI::App& root, SshOptions& options) {
    CLI::App* ssh = root.add_subcommand("ssh", "Connect to server and monitor Caddy logs");
    ssh->formatter(std::make_shared<SshFormatter>());
    ssh->footer(examples);
    ssh->add_option("TARGET", options.targets,
                    "user@host[:port], one or more; TARGET=PATH reads that server's log from PATH")
        ->expected(0, CLI::detail::expected_max_vector_size);
    ssh->add_option("-p,--port", options.port, "SSH port (of every target without its own)")
        ->capture_default_str()
        ->check(CLI::Range(1, 65535));
    ssh->add_option("-l,--log", options.logPath, "Path to Caddy access log on remote server (of every target)")
        ->capture_default_str();
    ssh->add_option("-i,--key", options.keyPath, "SSH private key path (default: ~/.ssh/id_rsa or id_ed25519)");
    ssh->add_flag("--no-ssh-config", options.noSshConfig,
                  "Do not read ~/.ssh/config (HostName, User, Port, IdentityFile)");
    return ssh;
}

// The dashboard needs a terminal it can draw on; finding out after connecting would cost the
// server a login for nothing.
support::Result<void> checkTerminal() {
    if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
        return support::fail("emberwick needs a terminal: standard input and output must be a tty");
    }
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') return support::fail("TERM is not set: emberwick needs the terminal's type");
    if (std::string_view(term) == "dumb") {
        return support::fail("the terminal type \"dumb\" cannot show a full-screen interface");
    }
    return {};
}

namespace {

// Every server's login at once: each waits at most the login's own limit, so one that cannot
// be reached holds up none of the others for longer. Among several, one that cannot be reached
// now is tried again as a lost link is; alone, it is an error to report.
std::vector<tui::fleetMember> connectAll(const std::vector<ServerTarget>& targets, const SshOptions& options,
                                         bool portGiven) {
    const bool several = targets.size() > 1;
    std::vector<std::future<support::Result<std::shared_ptr<sshclient::Client>>>> logins;
    for (const auto& target : targets)
        logins.push_back(std::async(std::launch::async, [&target, &options, portGiven, several] {
            // What the command line gives wins over ~/.ssh/config; the port's default does not.
            const bool ownPort = target.ownPort || portGiven;
            return sshclient::Connect({.target = target.login,
                                       .port = ownPort ? std::optional<int>(target.port) : std::nullopt,
                                       .keyPath = options.keyPath,
                                       .useSshConfig = !options.noSshConfig,
                                       .keepTrying = several});
        }));
    std::vector<tui::fleetMember> members;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        auto client = logins[i].get();
        tui::fleetMember member{.name = targets[i].name, .logPath = targets[i].logPath};
        if (client) member.client = std::move(*client);
        else member.err = support::wrap("SSH connection failed", client.error());
        members.push_back(std::move(member));
    }
    return members;
}

}  // namespace

int runSsh(const CLI::App& ssh, const SshOptions& options) {
    if (options.targets.empty()) {
        std::cerr << "requires at least 1 arg(s), only received 0\n" << usage(ssh);
        return 1;
    }
    auto targets = parseTargets(options.targets, options.port, options.logPath);
    if (!targets) {
        std::cerr << termkit::core::sanitize(targets.error().one_line()) << "\n" << usage(ssh);
        return 1;
    }
    if (auto terminal = checkTerminal(); !terminal) {
        std::cerr << terminal.error().one_line() << "\n";
        return 1;
    }
    auto members = connectAll(*targets, options, ssh.count("--port") > 0);
    // A dashboard is worth starting while one server can be watched; the others show why not.
    if (std::ranges::none_of(members, [](const tui::fleetMember& m) { return m.client != nullptr; })) {
        // The text may come from the server: shown on the terminal, so made safe like any other.
        for (const auto& member : members) {
            const std::string prefix = members.size() > 1 ? member.name + ": " : "";
            std::cerr << termkit::core::sanitize(prefix + member.err->one_line()) << "\n";
        }
        return 1;
    }
    // Closed on every way out, before anything is printed.
    struct CloseOnExit {
        std::vector<std::shared_ptr<sshclient::Client>> clients;
        ~CloseOnExit() {
            for (const auto& client : clients) client->Close();
        }
    };
    support::Result<void> result;
    {
        CloseOnExit closer;
        for (const auto& member : members)
            if (member.client) closer.clients.push_back(member.client);
        result = tui::Run(std::move(members));
    }
    // A failure at run time (a signal, the terminal) is no misuse of the command line: one line.
    if (!result) {
        std::cerr << termkit::core::sanitize(result.error().one_line()) << "\n";
        return 1;
    }
    return 0;
}

}  // namespace emberwick::cmd
