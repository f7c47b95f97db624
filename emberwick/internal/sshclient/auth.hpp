#pragma once
// The ordered list of ways to log in: the SSH agent first, then the usable private key files.

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <libssh/libssh.h>

#include "support/result.hpp"

namespace emberwick::sshclient {

struct KeyDeleter {
    void operator()(ssh_key key) const { ssh_key_free(key); }
};

// Sign with whatever keys the agent lists when the server asks.
struct AgentMethod {
    std::string socketPath;
};

// Sign with one private key read from a file.
struct KeyMethod {
    std::string path;
    std::shared_ptr<ssh_key_struct> key;
};

using AuthMethod = std::variant<AgentMethod, KeyMethod>;

// The agent at SSH_AUTH_SOCK, when that variable is set and something listens there.
std::optional<AgentMethod> agentAuth();

// The agent, then each readable unencrypted key file: keyPath alone when given, else
// ~/.ssh/id_ed25519, id_ecdsa and id_rsa. Encrypted keys are skipped, never prompted for.
support::Result<std::vector<AuthMethod>> buildAuthMethods(const std::string& keyPath);

// The user's home directory from HOME; empty when unset.
std::string homeDirectory();

}  // namespace emberwick::sshclient
