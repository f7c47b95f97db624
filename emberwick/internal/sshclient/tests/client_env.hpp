#pragma once
// Points HOME and SSH_AUTH_SOCK of this process at a test server's client side for the
// lifetime of the object (Connect reads both), and restores them afterwards.

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "emberwick/internal/sshclient/client.hpp"
#include "tests/support/ssh_server.hpp"

namespace emberwick::sshclient::tests {

class ScopedEnv {
public:
    explicit ScopedEnv(const std::map<std::string, std::string>& values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old == nullptr ? std::nullopt : std::optional<std::string>(old);
            if (value.empty()) {
                unsetenv(name.c_str());
            } else {
                setenv(name.c_str(), value.c_str(), 1);
            }
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// Connects to the server as its client would (its HOME, its agent or none).
inline std::shared_ptr<Client> connectTo(const fixtures::SshServer& server, const std::string& keyPath = "") {
    ScopedEnv env(server.client_env());
    auto client = Connect(server.target(), server.port(), keyPath);
    if (!client) ADD_FAILURE() << "connect: " << client.error().one_line();
    return client ? *client : nullptr;
}

}  // namespace emberwick::sshclient::tests
