#pragma once
// The ssh command: connect to the server and run the dashboard on its Caddy log.

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace emberwick::cmd {

struct SshOptions {
    std::vector<std::string> targets;  // every positional word: TARGET or TARGET=PATH
    int port = 22;
    std::string logPath = "/var/log/caddy/access.log";
    std::string keyPath;  // empty: the default key files
    bool noSshConfig = false;
};

// Adds the ssh subcommand, whose flags fill `options`.
CLI::App* addSshCommand(CLI::App& root, SshOptions& options);

// The action of ssh once its flags are parsed; returns the exit status.
int runSsh(const CLI::App& ssh, const SshOptions& options);

}  // namespace emberwick::cmd
