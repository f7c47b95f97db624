/*
 * Starts programs for tests, either to completion with captured output or in the background with a
 * log file, and gives them temporary directories, files and ports. Both ways go through spawn,
 * which puts the child in its own process group, so a timeout or stop can signal its descendants
 * too. A background child's pid is held by one object at a time, with -1 meaning that there is
 * nothing left to signal or reap. Set-up failures throw std::runtime_error, while clean-up in
 * destructors ignores errors.
 */
#include "tests/support/process.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace fixtures {
namespace {

// Going through a map lets an entry of extra replace the inherited one instead of appearing twice.
// Names end at the first '=', so "A=b=c" gives A the value "b=c".
std::vector<std::string> merged_environment(const std::map<std::string, std::string>& extra) {
    std::map<std::string, std::string> all;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string_view kv(*e);
        const auto eq = kv.find('=');
        if (eq == std::string_view::npos) continue;
        all[std::string(kv.substr(0, eq))] = std::string(kv.substr(eq + 1));
    }
    for (const auto& [k, v] : extra) all[k] = v;
    std::vector<std::string> out;
    for (const auto& [k, v] : all) out.push_back(k + "=" + v);
    return out;
}

// The pointers refer into the given strings, which must stay alive and unchanged until the spawn
// call returns. The closing nullptr ends the list, as exec requires.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Starts argv with the given fds for stdin/stdout/stderr (-1 = /dev/null) in its own process group.
pid_t spawn(const std::vector<std::string>& argv, const RunOptions& options, int in_fd, int out_fd, int err_fd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    auto map_fd = [&](int fd, int target, int flags) {
        if (fd >= 0) {
            // The duplicate on 0, 1 or 2 does not inherit close-on-exec, so it survives into the
            // program while the O_CLOEXEC originals close.
            posix_spawn_file_actions_adddup2(&actions, fd, target);
        } else {
            posix_spawn_file_actions_addopen(&actions, target, "/dev/null", flags, 0);
        }
    };
    map_fd(in_fd, 0, O_RDONLY);
    map_fd(out_fd, 1, O_WRONLY);
    map_fd(err_fd, 2, O_WRONLY);
    if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Group 0 means a new group whose id is the child's pid, which is what makes kill(-pid) work
    // later. The empty mask and default handlers keep signals that the test process blocks or
    // ignores from being blocked or ignored in the child.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);

    std::vector<std::string> args = argv;
    auto env = merged_environment(options.env);
    auto c_args = c_strings(args);
    auto c_env = c_strings(env);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, c_args[0], &actions, &attr, c_args.data(), c_env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawnp returns the error number instead of setting errno.
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    return pid;
}

int decode_status(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

std::string join(const std::vector<std::string>& argv) {
    std::string out;
    for (const auto& a : argv) out += (out.empty() ? "" : " ") + a;
    return out;
}

}  // namespace

// One poll loop feeds stdin and drains both outputs. Handling them one after another could
// deadlock, with the child blocked on a full output pipe while this side waits on another.
ProcessResult run(const std::vector<std::string>& argv, const RunOptions& options) {
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t pid = spawn(argv, options, in_pipe[0], out_pipe[1], err_pipe[1]);
    // The child has its own copies now. Keeping the write ends open here would mean that the reads
    // below never see end of file.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);

    ProcessResult result;
    std::string_view to_write = options.stdin_data;
    int in_fd = in_pipe[1];
    if (to_write.empty()) {
        close(in_fd);
        in_fd = -1;
    } else {
        // POLLOUT promises room for some bytes only, so a blocking write of a large input could
        // hang here past the deadline.
        fcntl(in_fd, F_SETFL, O_NONBLOCK);
    }
    int fds[2] = {out_pipe[0], err_pipe[0]};
    std::string* sinks[2] = {&result.out, &result.err};
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    // The loop runs until both outputs reach end of file, not until the child exits, so a
    // descendant that keeps stdout open holds it up to the timeout.
    while (fds[0] >= 0 || fds[1] >= 0) {
        std::vector<pollfd> pfds;
        // poll skips negative descriptors and leaves their revents at 0, so closed streams keep
        // their slots: 0 is stdout, 1 stderr, 2 stdin.
        for (int fd : fds) pfds.push_back({fd, POLLIN, 0});
        pfds.push_back({in_fd, POLLOUT, 0});
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            // The negative pid kills the whole group, and the wait then reaps the child so that no
            // zombie stays.
            kill(-pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            for (int fd : fds)
                if (fd >= 0) close(fd);
            if (in_fd >= 0) close(in_fd);
            throw std::runtime_error("timed out: " + join(argv));
        }
        if (poll(pfds.data(), pfds.size(), static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            // A hang-up also sets revents, and the read then returns 0, which closes the stream.
            if (fds[i] < 0 || pfds[i].revents == 0) continue;
            char buf[65536];
            const ssize_t n = read(fds[i], buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i]);
                fds[i] = -1;
            }
        }
        if (in_fd >= 0 && pfds[2].revents != 0) {
            const ssize_t n = write(in_fd, to_write.data(), to_write.size());
            if (n > 0) to_write.remove_prefix(static_cast<std::size_t>(n));
            if (n < 0 && errno != EAGAIN && errno != EINTR) to_write = {};
            if (to_write.empty()) {
                close(in_fd);
                in_fd = -1;
            }
        }
    }
    if (in_fd >= 0) close(in_fd);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    result.exit_code = decode_status(status);
    return result;
}

std::string run_ok(const std::vector<std::string>& argv, const RunOptions& options) {
    auto r = run(argv, options);
    if (r.exit_code != 0) {
        throw std::runtime_error(join(argv) + " exited " + std::to_string(r.exit_code) + ": " + r.err + r.out);
    }
    return r.out;
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv, const RunOptions& options,
                                     const std::string& log_path) {
    const int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (log < 0) throw std::runtime_error("cannot open " + log_path);
    // setpriv makes the kernel send SIGTERM when the test process dies without running its
    // destructors (a crash, a timeout kill), so no server outlives its test.
    std::vector<std::string> guarded = {"setpriv", "--pdeathsig", "TERM", "--"};
    guarded.insert(guarded.end(), argv.begin(), argv.end());
    // setpriv replaces itself with the program, so pid_ becomes the program's own pid. If argv[0]
    // is missing, setpriv still starts and then exits, so this does not throw; running() shows it.
    pid_ = spawn(guarded, options, -1, log, log);
    close(log);
}

BackgroundProcess::BackgroundProcess(BackgroundProcess&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }

BackgroundProcess& BackgroundProcess::operator=(BackgroundProcess&& other) noexcept {
    if (this != &other) {
        // The child held so far must end first, or its pid would be lost and it would run on.
        stop();
        pid_ = other.pid_;
        other.pid_ = -1;
    }
    return *this;
}

BackgroundProcess::~BackgroundProcess() { stop(); }

bool BackgroundProcess::running() {
    if (pid_ < 0) return false;
    int status = 0;
    // This also reaps a child that has ended. Its pid may then be reused, so pid_ is cleared to
    // keep stop() from signalling a stranger.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

void BackgroundProcess::stop() {
    if (pid_ < 0) return;
    kill(-pid_, SIGTERM);
    // The second signal reaches the child even if it has moved to another process group.
    kill(pid_, SIGTERM);
    // Each poll calls running(), which reaps the child and sets pid_ to -1 once it ends, so
    // SIGKILL follows only after two seconds without an exit.
    const bool ended = wait_until([&] { return !running(); }, std::chrono::milliseconds(2000));
    if (!ended && pid_ >= 0) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
}

TempDir::TempDir(const std::string& prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    // mkdtemp replaces the six X in place, so pattern becomes the real path. With prefix "ro" and
    // TMPDIR unset or empty it starts as "/tmp/ro-XXXXXX".
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = pattern;
}

// An empty path tells the moved-from object's destructor to remove nothing.
TempDir::TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

TempDir::~TempDir() {
    if (path_.empty()) return;
    std::error_code ec;
    // Directories made read-only by tests must become writable again before removal.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // is_directory follows links, so the symlink test keeps targets outside the tree
        // unchanged. The mode is widened before the iterator advances, because advancing is what
        // opens the directory.
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        }
    }
    std::filesystem::remove_all(path_, ec);
}

void write_file(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out << content;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

int free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose, and getsockname reads its choice back. The socket is closed
    // before returning so that a server can bind the port.
    addr.sin_port = 0;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        throw std::runtime_error("cannot bind a free port");
    }
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

}  // namespace fixtures
