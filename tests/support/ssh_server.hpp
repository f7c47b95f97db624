#pragma once
// A private OpenSSH server on 127.0.0.1 for tests: own host key, a temp HOME whose ~/.ssh holds
// an authorised unencrypted ed25519 client key (id_ed25519) and a known_hosts line for
// [127.0.0.1]:PORT, optionally a private ssh-agent holding that key.

#include <map>
#include <string>

#include "tests/support/process.hpp"

namespace fixtures {

class SshServer {
public:
    struct Options {
        bool with_agent = false;
        // Put the client key at ~/.ssh/id_ed25519 (else the key is only authorised, kept at key_path()).
        bool key_in_home = true;
        bool write_known_hosts = true;
        // sshd's ForceCommand (the client's command is in $SSH_ORIGINAL_COMMAND), e.g. to run
        // it with another shell or from another directory; empty for none.
        std::string force_command;
    };

    SshServer() : SshServer(Options{}) {}
    explicit SshServer(Options options);
    ~SshServer();

    int port() const { return port_; }
    std::string host() const { return "127.0.0.1"; }
    std::string user() const { return user_; }  // the user running the tests
    std::string target() const { return user_ + "@127.0.0.1"; }
    const std::string& home() const { return home_; }  // the client's HOME (…/.ssh inside)
    std::string ssh_dir() const { return home_ + "/.ssh"; }
    const std::string& key_path() const { return key_path_; }          // private client key
    const std::string& agent_socket() const { return agent_socket_; }  // empty without agent
    const std::string& host_public_key() const { return host_pub_; }   // "ssh-ed25519 AAAA…"
    // The listening sshd, which forks one child per connection: stopped, it takes no new logins.
    int listener_pid() const { return sshd_.pid(); }
    // Ends the server and every connection it carries, as a crash does; start() brings it back
    // on the same port with the same keys.
    void kill_all();
    void start();
    // A scratch directory on the "server" (same machine) for logs and scripts.
    const std::string& server_dir() const { return server_dir_; }

    // Authorise another public key (a line of a .pub file).
    void authorize(const std::string& public_key_line);
    // Lets the client of `home` (its key, its known_hosts) log in here too, as one user does on
    // several servers: authorises its key and adds this server's host key to its known_hosts.
    void admit_client_of(const SshServer& home);
    // Environment for a client: HOME, and SSH_AUTH_SOCK (set to the agent or removed).
    std::map<std::string, std::string> client_env() const;
    // Runs a command through the real ssh client as the test user (BatchMode, this server's keys).
    ProcessResult ssh(const std::string& remote_command) const;

private:
    TempDir dir_;
    std::string user_, home_, key_path_, agent_socket_, host_pub_, server_dir_;
    int port_ = 0;
    BackgroundProcess sshd_, agent_;
};

}  // namespace fixtures
