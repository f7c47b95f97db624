#pragma once
// The servers named on the command line: `user@host[:port]`, each optionally followed by
// `=PATH`, the log path of that server alone.

#include <string>
#include <vector>

#include "support/result.hpp"

namespace emberwick::cmd {

struct ServerTarget {
    std::string login;  // "user@host", as the SSH client takes it
    int port = 22;
    bool ownPort = false;  // the word gave the port
    std::string logPath;
    std::string name;  // how the dashboard calls it: the host, unique within the fleet
};

// The targets of `words`, with `port` and `logPath` where a word gives none of its own.
support::Result<std::vector<ServerTarget>> parseTargets(const std::vector<std::string>& words, int port,
                                                        const std::string& logPath);

}  // namespace emberwick::cmd
