#pragma once
// Connecting to a test server as its client would: Connect reads HOME and SSH_AUTH_SOCK.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "emberwick/internal/sshclient/client.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/ssh_server.hpp"

namespace emberwick::sshclient::tests {

// Connects to the server as its client would (its HOME, its agent or none).
inline std::shared_ptr<Client> connectTo(const fixtures::SshServer& server, const std::string& keyPath = "") {
    fixtures::ScopedEnv env(server.client_env());
    auto client = Connect(server.target(), server.port(), keyPath);
    if (!client) ADD_FAILURE() << "connect: " << client.error().one_line();
    return client ? *client : nullptr;
}

}  // namespace emberwick::sshclient::tests
