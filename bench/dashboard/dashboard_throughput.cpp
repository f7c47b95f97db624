// The highest rate of ~1.1 KB access-log lines per second that the dashboard counts over one
// real SSH connection without falling behind, next to what a plain `ssh … tail -n 0 -F LOG`
// moves over the same kind of connection. A writer appends to the log at rising rates for a few
// seconds; a step passes when every line written is counted (or, for ssh, received) within
// `lag` seconds after the writer stops. The dashboard runs whole (update step, views, frames)
// on a headless terminal, and the count is read off its screen.
//
//   emberwick-dashboard-throughput [seconds-per-step] [lines/s ...]

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/core.h>

#include "bench/dashboard/requests_on_screen.hpp"
#include "bench/parser/sample_log.hpp"
#include "emberwick/internal/sshclient/client.hpp"
#include "emberwick/internal/tui/dashboard.hpp"
#include "emberwick/internal/tui/update.hpp"
#include "termkit/core/headless_backend.hpp"
#include "termkit/elm/program.hpp"
#include "tests/support/ssh_server.hpp"

// Raises the line rate step by step and keeps, for the dashboard and for the ssh client, the
// highest writer rate that each still kept up with. The server and the line pool are shared by all
// steps, while each step gets a fresh log and a newly started follower. A step hands `measure` a
// callback that returns the lines counted so far, read off the screen for the dashboard or from an
// atomic fed by a reader thread for ssh. `measure` then does the same for both: wait until the
// follow is live, write at the rate, wait for the count to catch up.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double allowedLagSeconds = 2.0;  // one tick plus the drains it starts

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// A pool of distinct lines, written round and round.
class LineSource {
public:
    LineSource() {
        // The newline is added here and included in the byte total, so the MB/s figures cover
        // whole lines as written.
        for (const auto& line : emberwick::bench::sampleLines(4096, 5000)) {
            lines_.push_back(line + "\n");
            bytes_ += lines_.back().size();
        }
    }
    double averageBytes() const { return static_cast<double>(bytes_) / static_cast<double>(lines_.size()); }

    // Appends `n` lines to the buffer.
    void take(std::size_t n, std::string& out) {
        for (std::size_t i = 0; i < n; ++i) out += lines_[next_++ % lines_.size()];
    }

private:
    std::vector<std::string> lines_;
    std::size_t bytes_ = 0;
    std::size_t next_ = 0;
};

void append(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        // A write may accept only part of the data, so the loop resumes at the first byte not yet
        // written.
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) throw std::runtime_error("write to the log failed");
        done += static_cast<std::size_t>(n);
    }
}

// Appends at `rate` lines per second for `seconds`; returns the lines written and the rate reached.
std::pair<std::size_t, double> writeAtRate(const std::string& path, LineSource& source, double rate, double seconds) {
    // Without O_CREAT the log must already exist, which `freshLog` sees to.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
    if (fd < 0) throw std::runtime_error("cannot open " + path);
    std::size_t written = 0;
    std::string chunk;
    const auto start = Clock::now();
    for (double elapsed = 0; elapsed < seconds; elapsed = secondsSince(start)) {
        // The amount due comes from the total time elapsed, so a late wake-up is made up for in
        // the next chunk. At 50000 lines/s, 2 ms in, 100 lines are due; if 75 are written, 25
        // follow.
        const auto due = static_cast<std::size_t>(rate * elapsed);
        if (due > written) {
            chunk.clear();
            source.take(due - written, chunk);
            append(fd, chunk);
            written = due;
        } else {
            std::this_thread::sleep_for(500us);
        }
    }
    // Taken after the last append, which may end later than `seconds`, so the rate returned is the
    // one really reached.
    const double took = secondsSince(start);
    ::close(fd);
    return {written, static_cast<double>(written) / took};
}

// Waits until counter() reaches `target`; the seconds that took, or nothing after `timeout`.
std::optional<double> waitFor(const std::function<std::size_t()>& counter, std::size_t target, double timeout) {
    // The result is only as fine as the 20 ms pause plus the time one call of the counter takes.
    const auto start = Clock::now();
    while (secondsSince(start) < timeout) {
        if (counter() >= target) return secondsSince(start);
        std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
}

// Appends single lines until the follower counts one: the follow begins at the log's end.
std::size_t startFollowing(const std::string& path, LineSource& source, const std::function<std::size_t()>& counter) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        // At 20 lines/s for 0.1 s the amount due passes 1 after 50 ms and stays below 2, so one
        // attempt appends at most a single line.
        writeAtRate(path, source, 20, 0.1);
        if (waitFor(counter, 1, 0.2)) {
            std::this_thread::sleep_for(1500ms);  // let stragglers arrive
            // Read after the pause, so that lines of earlier attempts that arrive late belong to
            // the base and not to the measured step.
            return counter();
        }
    }
    throw std::runtime_error("the follow never started");
}

struct Step {
    std::size_t written = 0;
    double writerRate = 0;
    std::size_t counted = 0;
    // Empty when the count did not reach its target before the timeout, which `ok` treats as a
    // failed step.
    std::optional<double> lag;
    bool ok() const { return lag && *lag <= allowedLagSeconds; }
};

Step measure(const std::string& path, LineSource& source, double rate, double seconds,
             const std::function<std::size_t()>& counter) {
    const std::size_t base = startFollowing(path, source, counter);
    Step step;
    std::tie(step.written, step.writerRate) = writeAtRate(path, source, rate, seconds);
    // The counter runs on from the start-up lines, so the target includes them: with a base of 3
    // and 150000 lines written, it is 150003.
    step.lag = waitFor(counter, base + step.written, 15);
    // Read again even after a timeout, so the report can show how many lines did arrive.
    step.counted = counter() - base;
    return step;
}

std::string freshLog(const std::string& dir, const std::string& name) {
    const std::string path = dir + "/" + name;
    std::filesystem::remove(path);
    fixtures::write_file(path, "");
    return path;
}

Step dashboardStep(const fixtures::SshServer& server, LineSource& source, double rate, double seconds) {
    const std::string log = freshLog(server.server_dir(), "dashboard.log");
    auto client = emberwick::sshclient::Connect(server.target(), server.port(), "");
    if (!client) throw std::runtime_error(client.error().one_line());
    termkit::core::HeadlessBackend terminal(120, 40);
    emberwick::tui::Dashboard dashboard(
        emberwick::tui::initialFleet({{.client = *client, .name = (*client)->Host(), .logPath = log}},
                                     [] { return std::chrono::system_clock::now(); }));
    termkit::elm::ProgramOptions options;
    options.backend = &terminal;
    termkit::elm::Program program(dashboard, std::move(options));
    // `Run` occupies its thread until the program quits, so the measurement stays on the calling
    // thread and the two meet at `terminal`.
    std::thread ui([&] {
        if (auto r = program.Run(); !r) fmt::print(stderr, "dashboard: {}\n", r.error().one_line());
    });
    Step step;
    try {
        step = measure(log, source, rate, seconds, [&] { return emberwick::bench::requestsOnScreen(terminal, 40); });
    } catch (...) {
        // The thread must be joined before the exception leaves, since destroying a joinable
        // std::thread terminates the process.
        terminal.push_event(termkit::core::char_key(U'q'));
        ui.join();
        throw;
    }
    // The program is stopped and joined first, so the connection is closed only after the
    // dashboard has finished with it.
    terminal.push_event(termkit::core::char_key(U'q'));
    ui.join();
    (*client)->Close();
    std::filesystem::remove(log);
    return step;
}

// The real ssh client running tail, its output counted by lines.
Step sshTailStep(const fixtures::SshServer& server, LineSource& source, double rate, double seconds) {
    const std::string log = freshLog(server.server_dir(), "tail.log");
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end, and it drops the read end, which
    // belongs to the parent.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    const std::string port = std::to_string(server.port());
    const std::string knownHosts = "UserKnownHostsFile=" + server.ssh_dir() + "/known_hosts";
    const std::string remote = "tail -n 0 -F " + log + " 2>/dev/null";
    // BatchMode makes ssh fail instead of stopping to ask for a password.
    std::vector<std::string> args = {
        "ssh", "-p", port, "-o", "BatchMode=yes", "-o", knownHosts, "-i", server.key_path(), server.target(), remote};
    // These pointers lead into the strings of `args`, which must stay unchanged until the spawn;
    // the list has to end in a null pointer.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ssh", &actions, nullptr, argv.data(), environ) != 0) throw std::runtime_error("ssh failed");
    // The parent's own write end is closed next as well: while it is open, the reader would not
    // see end of file after ssh exits, and the join below would hang.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);

    std::atomic<std::size_t> received{0};
    // Counting newlines rather than reads makes a line split across two reads count once. The loop
    // ends at end of file or on an error.
    std::thread reader([&, fd = pipeFds[0]] {
        std::vector<char> buf(1 << 20);
        for (ssize_t n; (n = ::read(fd, buf.data(), buf.size())) > 0;)
            received += static_cast<std::size_t>(std::count(buf.data(), buf.data() + n, '\n'));
    });
    Step step;
    // Held back until the child, the thread, the pipe and the log are cleaned up, so success and
    // failure share one path.
    std::exception_ptr failure;
    try {
        step = measure(log, source, rate, seconds, [&] { return received.load(); });
    } catch (...) {
        failure = std::current_exception();
    }
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    // Joined after ssh has ended, which brings the end of file, and before the read end is closed,
    // so the reader does not use a closed descriptor.
    reader.join();
    ::close(pipeFds[0]);
    std::filesystem::remove(log);
    if (failure) std::rethrow_exception(failure);
    return step;
}

// For a target of 500000 lines/s, a writer that reaches 470000 is below the 475000 limit and gets
// the "writer short" mark. At 1100 bytes a line, 300000 lines/s prints as 330 MB/s.
void report(const char* who, double rate, const Step& s, double lineBytes) {
    // Past a few hundred MB/s the writer itself (and the disk) falls short of the target.
    const bool writerShort = s.writerRate < 0.95 * rate;
    fmt::print(
        "{:<9} target {:>7.0f} lines/s  written {:>8} ({:>7.0f} lines/s, {:>6.1f} MB/s{})  counted {:>8}  "
        "caught up {}\n",
        who, rate, s.written, s.writerRate, s.writerRate * lineBytes / 1e6, writerShort ? ", writer short" : "",
        s.counted,
        s.lag ? fmt::format("{:.2f} s after the writer stopped{}", *s.lag, s.ok() ? "" : " (too late)")
              : std::string("never: lines missing"));
    // Shows each result as soon as its step ends, even when the output goes to a pipe or file.
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    std::vector<double> rates;
    for (int i = 2; i < argc; ++i) rates.push_back(std::atof(argv[i]));
    // Rates are tried in the order given, and a follower's first failure ends its steps, so rates
    // from the command line should rise.
    if (rates.empty()) rates = {50000, 100000, 150000, 200000, 250000, 300000, 400000, 500000};
    try {
        fixtures::SshServer server;
        // Set before any client starts; the spawned ssh inherits both changes through `environ`.
        // Without SSH_AUTH_SOCK it finds no running agent whose keys it could offer.
        setenv("HOME", server.home().c_str(), 1);
        unsetenv("SSH_AUTH_SOCK");
        LineSource source;
        fmt::print("lines of {:.0f} bytes, {} s per step, caught up within {:.1f} s counts as keeping up\n",
                   source.averageBytes(), seconds, allowedLagSeconds);
        double bestDashboard = 0, bestTail = 0;
        bool dashboardDone = false, tailDone = false;
        for (double rate : rates) {
            if (!dashboardDone) {
                const Step s = dashboardStep(server, source, rate, seconds);
                report("dashboard", rate, s, source.averageBytes());
                // Records the rate reached, not the target: a step passed at 280000 lines/s under
                // a target of 300000 counts as 280000.
                if (s.ok()) bestDashboard = std::max(bestDashboard, s.writerRate);
                dashboardDone = !s.ok();
            }
            if (!tailDone) {
                const Step s = sshTailStep(server, source, rate, seconds);
                report("ssh tail", rate, s, source.averageBytes());
                if (s.ok()) bestTail = std::max(bestTail, s.writerRate);
                tailDone = !s.ok();
            }
            // Either follower may fail first; the other goes on alone until it fails too or the
            // rates run out.
            if (dashboardDone && tailDone) break;
        }
        // The suffix speaks of ssh tail alone: it appears when that follower passed at every rate
        // tried, so its limit was not found.
        fmt::print("highest rate kept up with: dashboard {:.0f} lines/s, ssh tail {:.0f} lines/s{}\n", bestDashboard,
                   bestTail, tailDone ? "" : " (or more: every step passed)");
    } catch (const std::exception& e) {
        fmt::print(stderr, "emberwick-dashboard-throughput: {}\n", e.what());
        return 1;
    }
    return 0;
}
