// A fleet on one core: SERVERS private sshd instances on loopback, each with its own log that a
// writer process appends to at RATE lines per second, watched by one dashboard whose every
// thread is held to one processor; beside it, as the anchor, the same number of OpenSSH
// clients running `tail -n 0 -F` on the same logs, held to one processor too. Each run counts
// what arrived (the dashboard's combined "Requests" off its screen, the clients' output files),
// the processor time it took, how long after the writer stopped it had caught up, and for the
// dashboard how long a Tab took to show on screen while the lines came in.
//
//   emberwick-fleet-scale [servers] [lines/s per server] [seconds] [any]
//
// "any" leaves every processor to the scheduler (on a machine shared with other work, one
// pinned processor is shared with them too) and reports the share of one core each side took.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/core.h>

#include "bench/dashboard/requests_on_screen.hpp"
#include "bench/parser/sample_log.hpp"
#include "bench/support/proc_status.hpp"
#include "emberwick/internal/sshclient/client.hpp"
#include "emberwick/internal/tui/dashboard.hpp"
#include "termkit/core/headless_backend.hpp"
#include "termkit/elm/program.hpp"
#include "tests/support/ssh_server.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int screenWidth = 200, screenHeight = 50;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

double cpuSeconds(const rusage& r) {
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// User and system time of a running process, from /proc/PID/stat.
double cpuOf(pid_t pid) {
    const std::string stat = fixtures::read_file(fmt::format("/proc/{}/stat", pid));
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14) ticks += std::stod(field);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double processCpu() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return cpuSeconds(r);
}

// A child process without threads that appends to every log at the same rate when told, and
// says how many lines it wrote in all. Forked before any thread of the measurement exists.
class Writer {
public:
    Writer(std::vector<std::string> logs, double rate, double seconds) {
        int go[2], done[2];
        if (::pipe(go) != 0 || ::pipe(done) != 0) throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            ::close(go[1]);
            ::close(done[0]);
            serve(logs, rate, seconds, go[0], done[1]);
            ::_exit(0);
        }
        ::close(go[0]);
        ::close(done[1]);
        go_ = go[1];
        done_ = done[0];
    }
    ~Writer() {
        ::close(go_);
        ::close(done_);
        ::waitpid(pid_, nullptr, 0);
    }
    // Starts one round; `wait` returns its lines once it has ended.
    void start() const { tell('g'); }
    // One line into every log, at once.
    void probe() const { tell('p'); }
    std::size_t wait() const {
        std::size_t written = 0;
        if (::read(done_, &written, sizeof written) != sizeof written) throw std::runtime_error("writer gone");
        return written;
    }

private:
    void tell(char command) const {
        if (::write(go_, &command, 1) != 1) throw std::runtime_error("writer gone");
    }

    static void serve(const std::vector<std::string>& logs, double rate, double seconds, int go, int done) {
        std::vector<std::string> pool;
        for (const auto& line : emberwick::bench::sampleLines(4096, 5000)) pool.push_back(line + "\n");
        std::vector<int> fds;
        for (const auto& log : logs) fds.push_back(::open(log.c_str(), O_WRONLY | O_APPEND));
        char command = 0;
        std::size_t next = 0;
        while (::read(go, &command, 1) == 1) {
            if (command == 'p') {
                for (const int fd : fds)
                    if (::write(fd, pool[0].data(), pool[0].size()) != static_cast<ssize_t>(pool[0].size())) ::_exit(1);
                continue;
            }
            std::size_t written = 0;  // per log
            std::string chunk;
            const auto begin = Clock::now();
            for (double elapsed = 0; elapsed < seconds; elapsed = secondsSince(begin)) {
                const auto due = static_cast<std::size_t>(rate * elapsed);
                if (due <= written) {
                    std::this_thread::sleep_for(1ms);
                    continue;
                }
                for (const int fd : fds) {
                    chunk.clear();
                    for (std::size_t i = written; i < due; ++i) chunk += pool[next++ % pool.size()];
                    for (std::size_t off = 0; off < chunk.size();) {
                        const ssize_t n = ::write(fd, chunk.data() + off, chunk.size() - off);
                        if (n <= 0) ::_exit(1);
                        off += static_cast<std::size_t>(n);
                    }
                }
                written = due;
            }
            const std::size_t all = written * fds.size();
            if (::write(done, &all, sizeof all) != sizeof all) ::_exit(1);
        }
    }

    pid_t pid_ = -1;
    int go_ = -1, done_ = -1;
};

std::optional<double> waitFor(const std::function<std::size_t()>& counter, std::size_t target, double timeout) {
    const auto start = Clock::now();
    while (secondsSince(start) < timeout) {
        if (counter() >= target) return secondsSince(start);
        std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
}

// SERVERS rows whose tail runs. A remote login shell's start-up files may write to standard
// error (a noisy ~/.bashrc), which the row shows as the tail's complaint: it runs all the same.
int followingOnScreen(const termkit::core::HeadlessBackend& terminal) {
    int n = 0;
    for (int y = 0; y < screenHeight; ++y) {
        const std::string row = terminal.row_text(y);
        n += row.find(" FOLLOWING ") != std::string::npos || row.find(" LOG ERROR ") != std::string::npos;
    }
    return n;
}

// Probes until a probe's line arrives from every log: then every follow reads.
bool followAll(const std::function<std::size_t()>& counter, const Writer& writer, std::size_t logs) {
    for (int attempt = 0; attempt < 60; ++attempt) {
        const std::size_t before = counter();
        writer.probe();
        if (!waitFor([&] { return counter() - before; }, logs, 1)) continue;
        // Until nothing more comes: a late line of an earlier probe must not count as written.
        for (std::size_t seen = counter(); std::this_thread::sleep_for(1s), counter() != seen;) seen = counter();
        return true;
    }
    return false;
}

struct Run {
    std::size_t written = 0, counted = 0;
    double cpu = 0;  // processor seconds from the writer's start until all was counted
    double wall = 0;
    std::optional<double> lag;  // after the writer stopped
    std::vector<double> tabSeconds;
    std::string memory;
};

Run dashboardRun(const std::vector<std::unique_ptr<fixtures::SshServer>>& servers, const std::vector<std::string>& logs,
                 const Writer& writer) {
    std::vector<emberwick::tui::fleetMember> members;
    for (std::size_t i = 0; i < servers.size(); ++i) {
        auto client = emberwick::sshclient::Connect(servers[i]->target(), servers[i]->port(), "");
        if (!client) throw std::runtime_error(client.error().one_line());
        members.push_back({.client = *client, .name = fmt::format("node{:02}", i + 1), .logPath = logs[i]});
    }
    termkit::core::HeadlessBackend terminal(screenWidth, screenHeight);
    emberwick::tui::Dashboard dashboard(
        emberwick::tui::initialFleet(members, [] { return std::chrono::system_clock::now(); }));
    termkit::elm::ProgramOptions options;
    options.backend = &terminal;
    termkit::elm::Program program(dashboard, std::move(options));
    std::thread ui([&] {
        if (auto r = program.Run(); !r) fmt::print(stderr, "dashboard: {}\n", r.error().one_line());
    });
    Run run;
    const int all = static_cast<int>(servers.size());
    const bool started =
        waitFor([&] { return static_cast<std::size_t>(followingOnScreen(terminal)); }, all, 30).has_value();
    // tail begins at the log's end once it runs: probe lines until every log's is counted.
    const bool following =
        started &&
        followAll([&] { return emberwick::bench::requestsOnScreen(terminal, screenHeight); }, writer, servers.size());
    if (following) {
        const std::size_t base = emberwick::bench::requestsOnScreen(terminal, screenHeight);
        const double cpuBefore = processCpu();
        const auto begin = Clock::now();
        writer.start();
        // The focus moves while the lines come in: how soon the screen shows it.
        const int tabs = std::min(all, 4);
        for (int i = 0; i < tabs; ++i) {
            std::this_thread::sleep_for(1s);
            const auto pressed = Clock::now();
            terminal.push_event(termkit::core::key(termkit::core::KeyCode::Tab));
            const std::string label = fmt::format("node{:02} · {}/{}", i + 1, i + 1, all);
            while (terminal.row_text(1).find(label) == std::string::npos && secondsSince(pressed) < 5)
                std::this_thread::sleep_for(1ms);
            run.tabSeconds.push_back(secondsSince(pressed));
        }
        // Back to all servers, whose combined count is the one to read.
        for (int i = 0; i < tabs; ++i)
            terminal.push_event(termkit::core::key(termkit::core::KeyCode::Tab, termkit::core::Mod::Shift));
        const std::string allLabel = fmt::format("all {} servers", all);
        while (terminal.row_text(1).find(allLabel) == std::string::npos) std::this_thread::sleep_for(10ms);
        run.written = writer.wait();
        run.lag =
            waitFor([&] { return emberwick::bench::requestsOnScreen(terminal, screenHeight) - base; }, run.written, 20);
        run.counted = emberwick::bench::requestsOnScreen(terminal, screenHeight) - base;
        run.cpu = processCpu() - cpuBefore;
        run.wall = std::chrono::duration<double>(Clock::now() - begin).count();
        run.memory = bench::proc_status_line("VmHWM:");
        if (!run.lag)
            for (int y = 0; y < screenHeight; ++y) fmt::print("  {}\n", terminal.row_text(y));
    }
    terminal.push_event(termkit::core::char_key(U'q'));
    ui.join();
    for (auto& m : members) m.client->Close();
    if (!following) throw std::runtime_error("not every follow started");
    return run;
}

// The anchor: one OpenSSH client per server, its output into a file.
Run sshRun(const std::vector<std::unique_ptr<fixtures::SshServer>>& servers, const std::vector<std::string>& logs,
           const Writer& writer, const std::string& outDir) {
    std::vector<pid_t> pids;
    std::vector<std::string> outputs;
    const std::string knownHosts = "UserKnownHostsFile=" + servers[0]->ssh_dir() + "/known_hosts";
    for (std::size_t i = 0; i < servers.size(); ++i) {
        outputs.push_back(fmt::format("{}/ssh-{}.out", outDir, i));
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outputs.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> args = {"ssh",
                                         "-F",
                                         "/dev/null",
                                         "-p",
                                         std::to_string(servers[i]->port()),
                                         "-o",
                                         "BatchMode=yes",
                                         "-o",
                                         knownHosts,
                                         "-i",
                                         servers[0]->key_path(),
                                         servers[i]->target(),
                                         "tail -n 0 -F " + logs[i] + " 2>/dev/null"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawnp(&pid, "ssh", &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("ssh failed");
        posix_spawn_file_actions_destroy(&actions);
        pids.push_back(pid);
    }
    const auto received = [&] {
        std::size_t n = 0;
        for (const auto& out : outputs) {
            const std::string text = fixtures::read_file(out);
            n += static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        }
        return n;
    };
    Run run;
    if (!followAll(received, writer, servers.size())) throw std::runtime_error("not every ssh tail started");
    const std::size_t base = received();
    const auto clientsCpu = [&] {
        double sum = 0;
        for (const pid_t pid : pids) sum += cpuOf(pid);
        return sum;
    };
    const double cpuBefore = clientsCpu();
    const auto begin = Clock::now();
    writer.start();
    run.written = writer.wait();
    run.lag = waitFor([&] { return received() - base; }, run.written, 20);
    run.counted = received() - base;
    run.wall = std::chrono::duration<double>(Clock::now() - begin).count();
    run.cpu = clientsCpu() - cpuBefore;
    for (const pid_t pid : pids) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
    return run;
}

void report(const char* who, const Run& r) {
    fmt::print("{:<10} written {:>9}  counted {:>9}  caught up {}  cpu {:.2f} s over {:.1f} s = {:.0f} % of one core\n",
               who, r.written, r.counted,
               r.lag ? fmt::format("{:.2f} s after the writer stopped", *r.lag) : std::string("never"), r.cpu, r.wall,
               r.cpu / r.wall * 100);
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 20;
    const double rate = argc > 2 ? std::atof(argv[2]) : 5000;
    const double seconds = argc > 3 ? std::atof(argv[3]) : 10;
    // "any": let the scheduler use every processor and report the share of one core taken.
    const bool pin = !(argc > 4 && std::string(argv[4]) == "any");
    try {
        std::vector<std::unique_ptr<fixtures::SshServer>> servers;
        std::vector<std::string> logs;
        for (int i = 0; i < count; ++i) {
            servers.push_back(std::make_unique<fixtures::SshServer>());
            if (i > 0) servers.back()->admit_client_of(*servers.front());
            logs.push_back(servers.back()->server_dir() + "/access.log");
            fixtures::write_file(logs.back(), "");
        }
        setenv("HOME", servers.front()->home().c_str(), 1);
        unsetenv("SSH_AUTH_SOCK");
        const Writer writer(logs, rate, seconds);
        // Every thread made from here on, the dashboard's and the clients', runs on this processor.
        cpu_set_t one;
        CPU_ZERO(&one);
        const int cpu = sched_getcpu();
        CPU_SET(cpu, &one);
        if (pin && sched_setaffinity(0, sizeof one, &one) != 0) throw std::runtime_error("sched_setaffinity failed");
        fmt::print("{} servers × {:.0f} lines/s for {:.0f} s ({:.0f} lines/s in all), {}\n", count, rate, seconds,
                   count * rate, pin ? fmt::format("everything on processor {}", cpu) : "on any processor");
        const Run tail = sshRun(servers, logs, writer, servers.front()->server_dir());
        report("ssh tail", tail);
        const Run dash = dashboardRun(servers, logs, writer);
        report("dashboard", dash);
        std::string tabs;
        for (const double t : dash.tabSeconds) tabs += fmt::format(" {:.0f} ms", t * 1000);
        fmt::print("dashboard: Tab shown on screen after{}; peak memory {}\n", tabs, dash.memory);
        fmt::print("dashboard / ssh tail processor time: {:.2f}\n", dash.cpu / tail.cpu);
    } catch (const std::exception& e) {
        fmt::print(stderr, "emberwick-fleet-scale: {}\n", e.what());
        return 1;
    }
    return 0;
}
