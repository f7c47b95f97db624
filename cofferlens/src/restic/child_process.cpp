/*
 * Starts a child with its two output streams on pipes, collects what it writes and sees it reaped.
 * start spawns inside ChildSet::add, under the set's lock, and hands the read ends and the slot to
 * a ChildProcess. A caller pumps while a stream is open, then takes the wait status from try_wait
 * or wait, while stop forces the end with signals. The slot is shared with the set: reaping
 * records the result there, so a child reaped through stop_all still reports its status here.
 */
#include "cofferlens/src/restic/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "cofferlens/src/envfile/repository.hpp"

extern char** environ;

namespace cofferlens::restic {

namespace {

constexpr auto reap_poll_interval = std::chrono::milliseconds(1);

// Closes its descriptors on scope exit unless released.
struct Pipe {
    int read_end = -1;
    int write_end = -1;
    Pipe() = default;
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe() {
        if (read_end >= 0) close(read_end);
        if (write_end >= 0) close(write_end);
    }
    bool open() {
        int fds[2];
        // Close-on-exec keeps these descriptors out of other children spawned meanwhile; one that
        // inherited a write end would hold the pipe open and delay its end of file. The dup2
        // copies made for the child's own stdout and stderr do not carry the flag.
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        read_end = fds[0];
        write_end = fds[1];
        return true;
    }
    int release_read_end() {
        const int fd = read_end;
        read_end = -1;
        return fd;
    }
};

// "KEY=VALUE" strings: the inherited environment with the extra pairs replacing or added,
// less what would contradict the extra pairs' repository (envfile::hides_inherited).
std::vector<std::string> environment_with(const envfile::Vars& extra) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        const auto key = text.substr(0, text.find('='));
        // Inherited entries with a key in extra are dropped here, because they are appended below
        // and a name listed twice would leave the choice to the reader.
        if (!extra.contains(std::string(key)) && !envfile::hides_inherited(extra, key)) env.emplace_back(text);
    }
    for (const auto& [key, value] : extra) env.push_back(key + "=" + value);
    return env;
}

// The pointers refer to the strings in words, so that vector must outlive the result and stay
// unmodified. The trailing null is the end mark that argv and envp need.
std::vector<char*> c_strings(std::vector<std::string>& words) {
    std::vector<char*> out;
    out.reserve(words.size() + 1);
    for (auto& w : words) out.push_back(w.data());
    out.push_back(nullptr);
    return out;
}

// Spawn attributes and file actions, destroyed on every way out.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
};

void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

support::Result<ChildProcess> ChildProcess::start(const ChildSet& set, const std::vector<std::string>& argv,
                                                  const envfile::Vars& extra_env, ChildSet::Role role) {
    Pipe out, err;
    if (!out.open() || !err.open()) return support::fail(support::errno_error(errno));

    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, out.write_end, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, err.write_end, STDERR_FILENO);
    // The child starts with default signal handling and nothing blocked, whatever this
    // thread has set up.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // A signal ignored by the parent stays ignored across exec, so SIGPIPE has to be reset
    // explicitly.
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&setup.attr, &none);
    posix_spawnattr_setsigdefault(&setup.attr, &defaults);
    // A group of its own: stopping restic reaches every helper it started, and a key press
    // in the terminal never reaches restic.
    posix_spawnattr_setpgroup(&setup.attr, 0);
    // The attributes set above take effect only through these flags.
    posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<std::string> args = argv;
    std::vector<std::string> env = environment_with(extra_env);
    auto c_args = c_strings(args);
    auto c_env = c_strings(env);
    // On the heap because the set keeps the slot's address, which must stay the same when the
    // ChildProcess is moved.
    auto slot = std::make_unique<ChildSet::Slot>();
    slot->role = role;
    const auto added = set.add(*slot, [&](pid_t& pid) {
        return posix_spawnp(&pid, c_args[0], &setup.actions, &setup.attr, c_args.data(), c_env.data());
    });
    if (!added) return support::fail(added.error());
    // The write ends stay in the Pipe objects and are closed on return. If this process kept them,
    // the read ends would never report end of file.
    return ChildProcess(set, std::move(slot), out.release_read_end(), err.release_read_end());
}

ChildProcess::ChildProcess(ChildSet set, std::unique_ptr<ChildSet::Slot> slot, int out_fd, int err_fd)
    : set_(std::move(set)), slot_(std::move(slot)), out_fd_(out_fd), err_fd_(err_fd) {}

// The moved-from object is left with a null slot and closed descriptors, so its destructor neither
// stops the child nor closes the pipes.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : set_(other.set_),
      slot_(std::move(other.slot_)),
      out_fd_(other.out_fd_),
      err_fd_(other.err_fd_),
      err_(std::move(other.err_)),
      err_dropped_(other.err_dropped_) {
    other.out_fd_ = -1;
    other.err_fd_ = -1;
}

ChildProcess::~ChildProcess() {
    // Reaping takes the slot off the set before it is freed.
    if (slot_) stop();
    close_fd(out_fd_);
    close_fd(err_fd_);
}

support::Result<void> ChildProcess::pump(std::string& out, std::chrono::milliseconds timeout, std::size_t max_out) {
    pollfd fds[2];
    nfds_t count = 0;
    if (out_fd_ >= 0) fds[count++] = pollfd{out_fd_, POLLIN, 0};
    if (err_fd_ >= 0) fds[count++] = pollfd{err_fd_, POLLIN, 0};
    // With both pipes closed this merely sleeps for the timeout.
    const int ready = poll(count == 0 ? nullptr : fds, count, static_cast<int>(timeout.count()));
    if (ready < 0) {
        if (errno == EINTR) return {};
        return support::fail(support::errno_error(errno));
    }
    char buf[8192];
    for (nfds_t i = 0; i < count; ++i) {
        if (fds[i].revents == 0) continue;
        // A closed stream is left out of fds, so the index does not tell the streams apart; the
        // descriptor does.
        const bool is_out = fds[i].fd == out_fd_;
        // max_out must be at least 1: a read of zero bytes returns 0, which is taken below for the
        // end of the stream.
        const std::size_t limit = is_out ? std::min(max_out, sizeof buf) : sizeof buf;
        const ssize_t n = read(fds[i].fd, buf, limit);
        if (n > 0 && is_out) {
            out.append(buf, static_cast<std::size_t>(n));
        } else if (n > 0) {
            // With 65,000 bytes held and 1,000 read, 536 are kept to reach 65,536 and 464 are
            // counted as dropped. Reading goes on past the limit so that the child does not block
            // on a full pipe.
            const std::size_t keep = std::min(static_cast<std::size_t>(n), error_text_limit - err_.size());
            err_.append(buf, keep);
            err_dropped_ += static_cast<std::size_t>(n) - keep;
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            // Saved first because close may overwrite errno.
            const int read_errno = errno;
            close_fd(is_out ? out_fd_ : err_fd_);
            if (n < 0 && is_out) return support::fail(support::errno_error(read_errno));
        }
    }
    return {};
}

void ChildProcess::drain(std::string& out) {
    while (output_open() || error_stream_open()) {
        (void)pump(out, std::chrono::milliseconds(1000), 65536);
    }
}

support::Result<std::optional<int>> ChildProcess::try_wait() {
    set_.reap_if_ended(*slot_);
    if (!slot_->reaped) return std::nullopt;
    // Tested before the status, which is 0 after a failed wait and would look like a clean exit.
    if (slot_->wait_errno != 0) return support::fail(support::errno_error(slot_->wait_errno));
    return slot_->status;
}

// Polls rather than blocks in waitpid: a blocking wait outside the lock could, once another
// thread has reaped the child, find its pid reused by an unrelated process.
support::Result<int> ChildProcess::wait() {
    while (true) {
        auto ended = try_wait();
        if (!ended) return support::fail(ended.error());
        if (*ended) return **ended;
        std::this_thread::sleep_for(reap_poll_interval);
    }
}

// A child already sent SIGINT is not sent another, but still gets the full grace counted from this
// call. A failed wait ends the stop early, as the set has then given the child up.
void ChildProcess::stop(std::chrono::milliseconds grace) {
    const auto kill_at = std::chrono::steady_clock::now() + grace;
    set_.signal(*slot_, SIGINT);
    while (std::chrono::steady_clock::now() < kill_at) {
        const auto ended = try_wait();
        if (!ended || *ended) return;
        std::this_thread::sleep_for(reap_poll_interval);
    }
    set_.signal(*slot_, SIGKILL);
    (void)wait();
}

// A child ended by a signal has no exit code and counts as failed.
bool ChildProcess::succeeded(int wait_status) { return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0; }

}  // namespace cofferlens::restic
