#pragma once
// An awk for the server's PATH that waits while the test holds it: a history load then stays
// in the middle (files found, none done) until the test lets it go on.

#include <filesystem>
#include <string>

#include "emberwick/internal/sshclient/shell_quote.hpp"
#include "tests/support/process.hpp"

namespace emberwick::sshclient::tests {

class HeldAwk {
public:
    HeldAwk() {
        std::filesystem::create_directories(dir_ / "bin");
        fixtures::write_file(dir_ / "bin/awk", "#!/bin/sh\nwhile [ -e " + shellQuote(holdFile()) +
                                                   " ]; do sleep 0.05; done\nexec /usr/bin/awk \"$@\"\n");
        std::filesystem::permissions(dir_ / "bin/awk", std::filesystem::perms::owner_all);
    }

    // sshd's ForceCommand: the client's command, run by `shell` with this awk first on PATH.
    std::string forceCommand(const std::string& shell = "sh") const {
        return "PATH=" + shellQuote(dir_ / "bin") + ":$PATH; export PATH; exec " + shell +
               " -c \"$SSH_ORIGINAL_COMMAND\"";
    }
    void hold() const { fixtures::write_file(holdFile(), ""); }
    void release() const { std::filesystem::remove(holdFile()); }

private:
    std::string holdFile() const { return dir_ / "hold"; }

    fixtures::TempDir dir_{"heldawk"};
};

}  // namespace emberwick::sshclient::tests
