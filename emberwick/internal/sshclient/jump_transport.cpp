/*
 * Runs the system's ssh as a child process that carries a connection through jump hosts. One end
 * of a socket pair becomes the child's standard input and output, and a pipe collects its stderr.
 * The object owns the process, the pipe and, until it is taken, the other end of the pair. After a
 * failed login the pipe is read for ssh's own words, which explain more than a broken socket does;
 * that must happen before the object is destroyed.
 */
#include "emberwick/internal/sshclient/jump_transport.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>
#include <vector>

// Handed to the child unchanged, so that ssh sees the same environment as this program, the
// agent's socket variable included.
extern char** environ;

namespace emberwick::sshclient {
namespace {

// Enough for ssh's reasons; a relay that keeps talking must not grow our memory.
constexpr std::size_t kMaxErrorBytes = 4096;
// How long a failed relay may take to say why before it is killed.
constexpr std::chrono::milliseconds kErrorPatience{1000};

// ssh takes the last hop as its destination (as a URI, which carries the port) and the others
// as -J.
std::vector<std::string> relayArguments(const std::string& jump, const std::string& host, int port,
                                        const std::string& configFile) {
    std::vector<std::string> args{
        "ssh", "-F", configFile, "-o", "BatchMode=yes", "-W", "[" + host + "]:" + std::to_string(port)};
    const auto lastComma = jump.rfind(',');
    if (lastComma != std::string::npos) {
        args.push_back("-J");
        args.push_back(jump.substr(0, lastComma));
    }
    std::string last = lastComma == std::string::npos ? jump : jump.substr(lastComma + 1);
    if (last.rfind("ssh://", 0) != 0) last = "ssh://" + last;
    args.push_back("--");
    args.push_back(last);
    return args;
}

// Makes one line of ssh's output: trailing blanks and carriage returns are cut and empty lines
// dropped, so "a\r\n\nb " becomes "a; b".
std::string joinedLines(std::string text) {
    std::string joined;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty()) joined += (joined.empty() ? "" : "; ") + line;
        start = end + 1;
    }
    return joined;
}

}  // namespace

support::Result<std::unique_ptr<JumpTransport>> JumpTransport::start(const std::string& jump, const std::string& host,
                                                                     int port, const std::string& configFile) {
    int pair[2];
    // Close-on-exec keeps our end out of the child. If ssh inherited it, it would hold both ends
    // and not see the connection close. The copies made by dup2 below do not carry the flag.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return support::fail(support::errno_error(errno));
    int errors[2];
    if (pipe2(errors, O_CLOEXEC) != 0) {
        const int error = errno;
        close(pair[0]);
        close(pair[1]);
        return support::fail(support::errno_error(error));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pair[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    // A session of its own: no way to the dashboard's terminal, and one signal ends its helpers.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

    auto args = relayArguments(jump, host, port, configFile);
    std::vector<char*> argv;
    // The pointers lead into the strings of `args`, which must stay unchanged until the process is
    // started.
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // The error is the return value here, not errno.
    const int rc = posix_spawnp(&pid, "ssh", &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The child has its own copies. Keeping the pipe's write end open here would keep explain()
    // from seeing the end of ssh's output.
    close(pair[1]);
    close(errors[1]);
    if (rc != 0) {
        close(pair[0]);
        close(errors[0]);
        if (rc == ENOENT) return support::fail("ProxyJump needs OpenSSH's ssh client, which is not installed");
        return support::fail(support::wrap("cannot start ssh", support::errno_error(rc)));
    }
    // The constructor is private, which rules out std::make_unique.
    return std::unique_ptr<JumpTransport>(new JumpTransport(jump, pid, pair[0], errors[0]));
}

JumpTransport::JumpTransport(std::string jump, pid_t pid, int socket, int errors)
    : jump_(std::move(jump)), pid_(pid), socket_(socket), errors_(errors) {}

JumpTransport::~JumpTransport() {
    // The relay leads its own session, so its pid is also its process group's number and the minus
    // sign reaches its helpers too. The kill has to come before the wait, which would otherwise
    // block for as long as ssh runs.
    kill(-pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {}
    if (socket_ >= 0) close(socket_);
    close(errors_);
}

// Leaves -1 behind, which tells the destructor not to close it; a second call returns -1.
int JumpTransport::takeSocket() { return std::exchange(socket_, -1); }

// Collects output until ssh closes its stderr, the size limit is reached or the patience runs out.
// What is read is gone from the pipe, so a second call would not find it again. ssh's words
// replace `cause`; only when it said nothing is `cause` kept.
support::Error JumpTransport::explain(support::Error cause) const {
    std::string said;
    const auto deadline = std::chrono::steady_clock::now() + kErrorPatience;
    char buffer[1024];
    while (said.size() < kMaxErrorBytes) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{errors_, POLLIN, 0};
        // The remaining time is tested first because a negative time-out would make poll() wait
        // without end.
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        const ssize_t n = read(errors_, buffer, sizeof buffer);
        if (n <= 0) break;
        // Cuts the last piece to fit: with 4000 bytes held, only 96 more are added.
        said.append(buffer, static_cast<std::size_t>(std::min<std::size_t>(n, kMaxErrorBytes - said.size())));
    }
    const std::string context = "through ProxyJump " + jump_;
    said = joinedLines(std::move(said));
    if (said.empty()) return support::wrap(context, std::move(cause));
    return support::wrap(context, support::Error(said));
}

}  // namespace emberwick::sshclient
