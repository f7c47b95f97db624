#pragma once
// Dialling, the SSH handshake, the host-key check and user authentication: everything that
// happens before the first session. Runs on the connection's I/O thread.

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <libssh/libssh.h>

#include "emberwick/internal/sshclient/auth.hpp"
#include "emberwick/internal/sshclient/jump_transport.hpp"
#include "support/result.hpp"

namespace emberwick::sshclient {

// libssh does not close a socket handed to it, so the session's deleter does; the relay of a
// host behind ProxyJump goes with it.
struct SessionDeleter {
    int socket = -1;
    std::shared_ptr<JumpTransport> jump;
    void operator()(ssh_session session) const;
};
using SessionHandle = std::unique_ptr<ssh_session_struct, SessionDeleter>;

// How long any one step of the login may wait for the server, and the login as a whole.
inline constexpr std::chrono::seconds kReplyTimeout{10};
inline constexpr std::chrono::seconds kLoginDeadline{20};

struct ConnectSettings {
    std::string user;
    std::string host;  // as given in the target; an IPv6 literal comes in brackets
    int port = 22;
    AuthPlan auth;
    std::string sshDir;  // ~/.ssh of the user (known_hosts and config live there)
    // ProxyJump of ~/.ssh/config: the host is reached through these hops by OpenSSH's client.
    std::optional<std::string> proxyJump;
    // The whole login (the agent's answer and the key files included) ends within `loginBudget`
    // of `loginStart`.
    std::chrono::steady_clock::time_point loginStart = std::chrono::steady_clock::now();
    std::chrono::seconds loginBudget = kLoginDeadline;
    // Ends the login early (the program quits); it then fails at once.
    std::stop_token cancel;
};

// Why a login failed, and whether trying again later can help: a host key that does not match
// known_hosts stays wrong until the user looks into it.
struct LoginFailure {
    support::Error error;
    bool hostKeyRefused = false;
};

// Silences libssh's logging for the calling thread (its settings are per thread); its
// messages must never reach the dashboard's screen.
void silenceLibsshLogging();

// An authenticated session in blocking mode, or the error to report after "dial ADDRESS".
std::expected<SessionHandle, LoginFailure> openSession(const ConnectSettings& settings);

}  // namespace emberwick::sshclient
