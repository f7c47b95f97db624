#pragma once
// The ordered list of ways to log in: the SSH agent first, then the usable private key files.

#include <chrono>
#include <cstdint>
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
    std::uint32_t keys = 0;  // as many as it listed when asked
};

// Sign with one private key read from a file.
struct KeyMethod {
    std::string path;
    std::shared_ptr<ssh_key_struct> key;
};

using AuthMethod = std::variant<AgentMethod, KeyMethod>;

// How long the agent may take to list its keys before the key files are tried instead.
inline constexpr std::chrono::milliseconds kAgentPatience{5000};

// The agent at SSH_AUTH_SOCK when that variable is set and the agent lists at least one key;
// nothing without one; an error when it does not answer in time.
support::Result<std::optional<AgentMethod>> agentAuth(std::chrono::milliseconds patience);

struct AuthPlan {
    std::vector<AuthMethod> methods;
    // Default key files that exist but cannot be used (encrypted, too open, not a regular
    // file …): told to the user when no other method gets in.
    std::vector<support::Error> skipped;
};

// The agent, then each usable key file: keyPaths alone when given, else ~/.ssh/id_ed25519,
// id_ecdsa and id_rsa. Encrypted keys are never prompted for. A named key that cannot be used
// is an error; so is having no method at all (the first skipped key's reason, if any).
support::Result<AuthPlan> buildAuthMethods(const std::vector<std::string>& keyPaths);

// ~/.ssh from HOME (".ssh" without HOME): known_hosts and the default keys live there.
std::string sshDirectory();

}  // namespace emberwick::sshclient
