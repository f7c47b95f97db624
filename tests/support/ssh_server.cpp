/*
 * Builds a throwaway sshd on loopback inside a temp directory and drives real ssh clients against
 * it. The constructor generates host and client keys, writes the config, starts the daemon on a
 * free port, then optionally fills known_hosts and loads an agent. Port, config and host key stay
 * fixed from then on, so kill_all() followed by start() gives clients the same server again.
 * Logins are steered by two files that can grow later: authorized_keys on the server side and
 * known_hosts in the client's home.
 */
#include "tests/support/ssh_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <stdexcept>

#include "tests/support/process_table.hpp"

namespace fixtures {
namespace {

std::string current_user() {
    // Looked up by effective uid rather than from USER, since an sshd without root can only log in
    // the account it runs as.
    const passwd* pw = getpwuid(geteuid());
    if (pw == nullptr) throw std::runtime_error("no passwd entry for the test user");
    return pw->pw_name;
}

bool port_accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

std::string trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

}  // namespace

SshServer::SshServer(Options options) : dir_("sshd") {
    namespace fs = std::filesystem;
    user_ = current_user();
    home_ = dir_ / "home";
    server_dir_ = dir_ / "server";
    const std::string etc = dir_ / "etc";
    for (const auto& d : {home_, home_ + "/.ssh", server_dir_, etc}) fs::create_directories(d);
    chmod((home_ + "/.ssh").c_str(), 0700);
    // Debian's sshd refuses to start without its privilege-separation directory.
    if (geteuid() == 0) fs::create_directories("/run/sshd");

    run_ok({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "fixture-host", "-f", etc + "/host_ed25519"});
    // The .pub file reads "ssh-ed25519 AAAA… fixture-host" plus a newline; trimming and then
    // cutting at the last space leaves the type and key that a known_hosts line needs.
    host_pub_ = trim(read_file(etc + "/host_ed25519.pub"));
    host_pub_ = host_pub_.substr(0, host_pub_.rfind(' '));  // drop the comment

    key_path_ = options.key_in_home ? home_ + "/.ssh/id_ed25519" : std::string(dir_ / "client_key");
    run_ok({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "fixture-client", "-f", key_path_});
    write_file(etc + "/authorized_keys", read_file(key_path_ + ".pub"));

    const std::string forced = options.force_command.empty() ? "" : "ForceCommand " + options.force_command + "\n";
    // Another process can take the free port before sshd binds it, so each attempt picks a new one
    // and rewrites the config.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = free_port();
        // sshd finds a user's home through passwd, not home_, hence the absolute
        // AuthorizedKeysFile. StrictModes no skips the ownership and mode checks on that path.
        write_file(etc + "/sshd_config", "Port " + std::to_string(port_) +
                                             "\n"
                                             "ListenAddress 127.0.0.1\n"
                                             "HostKey " +
                                             etc +
                                             "/host_ed25519\n"
                                             "PidFile " +
                                             etc +
                                             "/sshd.pid\n"
                                             "AuthorizedKeysFile " +
                                             etc +
                                             "/authorized_keys\n"
                                             "UsePAM no\nStrictModes no\nPermitRootLogin yes\n"
                                             "PasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                                             "PubkeyAuthentication yes\nLogLevel ERROR\n"
                                             "MaxStartups 100\n" +
                                             forced);
        sshd_ = BackgroundProcess({"/usr/sbin/sshd", "-D", "-e", "-f", etc + "/sshd_config"}, {}, dir_ / "sshd.log");
        // The wait also ends when sshd exits, so a failed start is retried at once instead of
        // using up the ten seconds; running() then tells the two outcomes apart.
        if (wait_until([&] { return port_accepts(port_) || !sshd_.running(); }, std::chrono::seconds(10)) &&
            sshd_.running()) {
            break;
        }
        sshd_.stop();
    }
    if (!sshd_.running()) throw std::runtime_error("sshd did not start: " + read_file(dir_ / "sshd.log"));

    if (options.write_known_hosts) {
        write_file(home_ + "/.ssh/known_hosts", "[127.0.0.1]:" + std::to_string(port_) + " " + host_pub_ + "\n");
    }
    if (options.with_agent) {
        agent_socket_ = dir_ / "agent.sock";
        agent_ = BackgroundProcess({"ssh-agent", "-D", "-a", agent_socket_}, {}, dir_ / "agent.log");
        // ssh-add can only connect once the agent has created its socket.
        if (!wait_until([&] { return fs::exists(agent_socket_); }, std::chrono::seconds(5))) {
            throw std::runtime_error("ssh-agent did not start");
        }
        run_ok({"ssh-add", "-q", key_path_}, {.env = {{"SSH_AUTH_SOCK", agent_socket_}}});
    }
}

// Members go in reverse order of declaration, so both processes are destroyed before dir_, which
// holds their files.
SshServer::~SshServer() = default;

void SshServer::kill_all() {
    // The sessions are the listener's children; they outlive it unless ended too.
    std::vector<int> sessions;
    // Collected before the stop: once the listener is gone its children get a new parent and ppid
    // no longer matches.
    for (const auto& [pid, info] : process_table())
        if (info.ppid == sshd_.pid()) sessions.push_back(pid);
    sshd_.stop();
    for (const int pid : sessions) ::kill(pid, SIGKILL);
    wait_until([&] { return !port_accepts(port_); }, std::chrono::seconds(5));
}

void SshServer::start() {
    const std::string etc = dir_ / "etc";
    // Reuses the config on disk and tries no other port, because known_hosts entries name this
    // one.
    sshd_ = BackgroundProcess({"/usr/sbin/sshd", "-D", "-e", "-f", etc + "/sshd_config"}, {}, dir_ / "sshd.log");
    if (!wait_until([&] { return port_accepts(port_) || !sshd_.running(); }, std::chrono::seconds(10)) ||
        !sshd_.running())
        throw std::runtime_error("sshd did not start again: " + read_file(dir_ / "sshd.log"));
}

void SshServer::authorize(const std::string& public_key_line) {
    const std::string path = dir_ / "etc/authorized_keys";
    // sshd reads this file at each login, so a new key works without a restart.
    write_file(path, read_file(path) + public_key_line + "\n");
}

void SshServer::admit_client_of(const SshServer& home) {
    authorize(trim(read_file(home.key_path() + ".pub")));
    const std::string known = home.home() + "/.ssh/known_hosts";
    // The file is absent when `home` was built with write_known_hosts off.
    const std::string before = std::filesystem::exists(known) ? read_file(known) : std::string();
    write_file(known, before + "[127.0.0.1]:" + std::to_string(port_) + " " + host_pub_ + "\n");
}

std::map<std::string, std::string> SshServer::client_env() const {
    // Without an agent the socket path is empty, which ScopedEnv turns into unsetting the
    // variable.
    return {{"HOME", home_}, {"SSH_AUTH_SOCK", agent_socket_}};
}

ProcessResult SshServer::ssh(const std::string& remote_command) const {
    // OpenSSH resolves ~ through passwd and ignores HOME, so key and known_hosts are passed by
    // path. Strict checking with BatchMode makes an unknown host fail rather than prompt.
    return run(
        {"ssh", "-F", "/dev/null", "-o", "BatchMode=yes", "-o", "UserKnownHostsFile=" + home_ + "/.ssh/known_hosts",
         "-o", "GlobalKnownHostsFile=/dev/null", "-o", "StrictHostKeyChecking=yes", "-o", "IdentitiesOnly=yes", "-i",
         key_path_, "-p", std::to_string(port_), target(), remote_command},
        {.env = {{"HOME", home_}, {"SSH_AUTH_SOCK", ""}}});
}

}  // namespace fixtures
