#pragma once
// The command line: `cofferlens [--env-dir DIR] [--select]`.

#include <optional>
#include <string>
#include <variant>

namespace cofferlens::main {

struct Cli {
    std::optional<std::string> env_dir;  // used exactly as typed
    bool select = false;
};

// What parsing asks of the program when it should not go on: print `out` on standard
// output and `err` on the error stream, then exit with `status`.
struct CliExit {
    int status = 0;
    std::string out;
    std::string err;
};

std::variant<Cli, CliExit> parse_cli(int argc, const char* const* argv);

}  // namespace cofferlens::main
