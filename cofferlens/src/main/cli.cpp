#include "cofferlens/src/main/cli.hpp"

#include <sstream>

#include <CLI/CLI.hpp>

#include "support/version.hpp"

namespace cofferlens::main {

std::variant<Cli, CliExit> parse_cli(int argc, const char* const* argv) {
    CLI::App app{"TUI browser for restic backup repositories", "cofferlens"};
    app.set_version_flag("-V,--version", std::string("cofferlens ") + support::project_version);
    Cli cli;
    std::string env_dir;
    auto* env_dir_option =
        app.add_option("--env-dir", env_dir,
                       "Directory containing restic env files (hidden dotfiles, also in hidden subdirs)")
            ->type_name("DIR");
    app.add_flag("--select", cli.select, "Show the env file picker even if only one env file exists");
    app.footer("In the browser, ? lists every key and mouse action.");
    app.failure_message(CLI::FailureMessage::help);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        std::ostringstream out;
        std::ostringstream err;
        const int code = app.exit(e, out, err);
        // Help and version are successes; every other parse failure is a usage error.
        return CliExit{code == 0 ? 0 : 2, out.str(), err.str()};
    }
    if (env_dir_option->count() > 0) cli.env_dir = env_dir;
    return cli;
}

}  // namespace cofferlens::main
