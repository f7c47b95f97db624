#pragma once
// The way to a host behind ProxyJump: OpenSSH's own client (`ssh -W`) reaches the host through
// the jump hosts, logging in to them and checking their keys with the user's own configuration
// and known_hosts, and relays the connection over a socket pair whose other end libssh gets.

#include <sys/types.h>

#include <memory>
#include <string>

#include "support/result.hpp"

namespace emberwick::sshclient {

class JumpTransport {
public:
    // Starts `ssh` relaying to host:port through `jump` (ProxyJump's value: [user@]host[:port],
    // several of them separated by commas), reading its settings from `configFile`.
    static support::Result<std::unique_ptr<JumpTransport>> start(const std::string& jump, const std::string& host,
                                                                 int port, const std::string& configFile);
    // Kills the relay and reaps it.
    ~JumpTransport();
    JumpTransport(const JumpTransport&) = delete;
    JumpTransport& operator=(const JumpTransport&) = delete;

    // Our end of the socket pair; whoever takes it closes it.
    int takeSocket();
    // `cause`, with what ssh said about the jump, when the login through it failed.
    support::Error explain(support::Error cause) const;

private:
    JumpTransport(std::string jump, pid_t pid, int socket, int errors);

    std::string jump_;
    pid_t pid_;
    int socket_;
    int errors_;  // read end of ssh's stderr
};

}  // namespace emberwick::sshclient
