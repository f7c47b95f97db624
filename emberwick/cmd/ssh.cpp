#include "emberwick/cmd/ssh.hpp"

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string_view>

#include <fmt/format.h>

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
    "\n"
    "In the dashboard, ? lists the keys of the current tab.\n";

// Shows the one target as "[user@host]" in the usage line.
class SshFormatter : public CLI::Formatter {
public:
    std::string make_option_usage(const CLI::Option* option) const override { return "[" + option->get_name() + "]"; }
};

// The usage text of ssh, as printed after its errors.
std::string usage(const CLI::App& ssh) { return ssh.help(ssh.get_parent() ? ssh.get_parent()->get_name() : ""); }

}  // namespace

CLI::App* addSshCommand(CLI::App& root, SshOptions& options) {
    CLI::App* ssh = root.add_subcommand("ssh", "Connect to server and monitor Caddy logs");
    ssh->formatter(std::make_shared<SshFormatter>());
    ssh->footer(examples);
    ssh->add_option("user@host", options.targets)->expected(0, CLI::detail::expected_max_vector_size);
    ssh->add_option("-p,--port", options.port, "SSH port")->capture_default_str()->check(CLI::Range(1, 65535));
    ssh->add_option("-l,--log", options.logPath, "Path to Caddy access log on remote server")->capture_default_str();
    ssh->add_option("-i,--key", options.keyPath, "SSH private key path (default: ~/.ssh/id_rsa or id_ed25519)");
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

int runSsh(const CLI::App& ssh, const SshOptions& options) {
    if (options.targets.size() != 1) {
        std::cerr << fmt::format("accepts 1 arg(s), received {}\n", options.targets.size()) << usage(ssh);
        return 1;
    }
    if (auto terminal = checkTerminal(); !terminal) {
        std::cerr << terminal.error().one_line() << "\n";
        return 1;
    }
    auto client = sshclient::Connect(options.targets.front(), options.port, options.keyPath);
    if (!client) {
        // The text may come from the server: shown on the terminal, so made safe like any other.
        std::cerr << "SSH connection failed: " << termkit::core::sanitize(client.error().one_line()) << "\n";
        return 1;
    }
    // Closed on every way out, before anything is printed.
    struct CloseOnExit {
        sshclient::Client& client;
        ~CloseOnExit() { client.Close(); }
    };
    support::Result<void> result;
    {
        CloseOnExit closer{**client};
        result = tui::Run(*client, options.logPath);
    }
    // A failure at run time (a signal, the terminal) is no misuse of the command line: one line.
    if (!result) {
        std::cerr << termkit::core::sanitize(result.error().one_line()) << "\n";
        return 1;
    }
    return 0;
}

}  // namespace emberwick::cmd
