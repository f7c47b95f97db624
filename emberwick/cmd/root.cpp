/*
 * Turns the process arguments into a run of ssh, the root help or an error message, and the
 * outcome into exit status 0 or 1; the options filled during parsing live in execute until runSsh
 * has used them.
 */
#include "emberwick/cmd/root.hpp"

#include <iostream>

#include "emberwick/cmd/ssh.hpp"
#include "support/version.hpp"

namespace emberwick::cmd {
namespace {

// Errors inside a subcommand come with its usage; others with a pointer to the help.
std::string failureMessage(const CLI::App* app, const CLI::Error& error) {
    if (app->get_subcommands().empty()) return CLI::FailureMessage::simple(app, error);
    return CLI::FailureMessage::help(app, error);
}

}  // namespace

int execute(int argc, const char* const* argv) {
    CLI::App root("TUI monitor for Caddy web server logs over SSH", "emberwick");
    root.set_version_flag("-V,--version", std::string("emberwick ") + support::project_version);
    root.require_subcommand(0, 1);
    root.failure_message(failureMessage);

    SshOptions options;
    CLI::App* ssh = addSshCommand(root, options);
    try {
        root.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // Help and version requests also arrive here as exceptions, with code 0. exit prints the
        // text, and the library's various error codes all become 1.
        return root.exit(error) == 0 ? 0 : 1;
    }
    if (!ssh->parsed()) {
        std::cout << root.help();
        return 0;
    }
    return runSsh(*ssh, options);
}

}  // namespace emberwick::cmd
