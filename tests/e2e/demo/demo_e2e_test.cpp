// scripts/demo end to end, with the programs of this build: each demo reaches its program's
// first screen with content, quits with "q", and leaves no process and no file behind.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/process.hpp"
#include "tests/support/process_table.hpp"
#include "tests/support/tmux_screen.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using fixtures::command_line;
using fixtures::process_table;
using fixtures::ProcessInfo;

struct SeenProcess {
    int pid;
    unsigned long long start_time;
    std::string comm;
    std::string cmdline;  // arguments joined with blanks
    auto operator<=>(const SeenProcess&) const = default;
};

// Whether the process seen earlier still exists and is not a zombie.
bool still_running(const SeenProcess& p, const std::map<int, ProcessInfo>& table) {
    const auto it = table.find(p.pid);
    return it != table.end() && it->second.start_time == p.start_time && it->second.state != 'Z';
}

// Pids of live processes whose command line mentions `text`.
std::vector<int> processes_mentioning(const std::string& text) {
    std::vector<int> out;
    for (const auto& [pid, info] : process_table()) {
        if (info.state == 'Z' || pid == getpid()) continue;
        if (command_line(pid).find(text) != std::string::npos) out.push_back(pid);
    }
    return out;
}

std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

int count_matches(const std::string& text, const std::string& regex) {
    const std::regex re(regex);
    return static_cast<int>(std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
}

std::string demo_script() { return std::string(std::getenv("PROJECT_SOURCE_DIR")) + "/scripts/demo"; }

// One run of scripts/demo in tmux with DEMO_BIN_DIR set to this build's programs and the
// work directory inside a parent directory that the test owns.
class DemoRun {
public:
    DemoRun(const std::string& program, int width, int height)
        : parent_("demo-e2e"),
          screen_(quoted(demo_script()) + " " + program, width, height,
                  {{"DEMO_BIN_DIR", std::string(std::getenv("PROJECT_BINARY_DIR")) + "/bin"},
                   {"DEMO_TMPDIR", parent_.path()}}) {}

    ~DemoRun() {
        // Only reached with leftovers when an assertion has already failed: do not let a
        // failed run keep sshd or Caddy alive.
        for (int pid : processes_mentioning(inside_parent())) kill(pid, SIGKILL);
    }

    const fixtures::TmuxScreen& screen() const { return screen_; }
    const std::string& parent() const { return parent_.path(); }

    // Records every process below the pane as it is now, to be checked after the demo ended.
    void note_processes() {
        const auto table = process_table();
        std::vector<int> queue = {screen_.pane_pid()};
        while (!queue.empty()) {
            const int pid = queue.back();
            queue.pop_back();
            for (const auto& [child, info] : table) {
                if (info.ppid != pid) continue;
                seen_.insert({child, info.start_time, info.comm, command_line(child)});
                queue.push_back(child);
            }
        }
    }

    // Whether a process of that name, or whose command line contains `in_cmdline`, was noted.
    bool saw(const std::string& comm, const std::string& in_cmdline = "") const {
        for (const auto& p : seen_) {
            if (p.comm == comm && p.cmdline.find(in_cmdline) != std::string::npos) return true;
        }
        return false;
    }

    std::vector<std::string> work_entries() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(parent_.path())) out.push_back(e.path().filename());
        return out;
    }

    // Quits with "q" and checks that the demo ended with status 0 and took everything with it.
    void quit_and_check_clean() {
        screen_.send_keys({"q"});
        const auto status = screen_.wait_exit(30s);
        ASSERT_TRUE(status.has_value()) << "the demo did not end after q:\n" << screen_.capture();
        EXPECT_EQ(*status, 0) << screen_.capture();

        // The demo stops its servers before it exits, but sshd leaves the commands it ran for
        // the closed session (the load probes, the log follow) to end on their own: on a busy
        // machine some still run for a moment after the demo has gone.
        std::vector<std::string> left;
        const bool clean = fixtures::wait_until(
            [&] {
                left = leftovers();
                return left.empty();
            },
            20s);
        EXPECT_TRUE(clean) << ::testing::PrintToString(left);
    }

    // What the demo should have taken with it: the processes noted below the pane, processes
    // that name files in the work directory, and the work directory itself.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> left;
        const auto table = process_table();
        for (const auto& p : seen_) {
            if (still_running(p, table)) left.push_back(p.comm + " (pid " + std::to_string(p.pid) + ")");
        }
        for (int pid : processes_mentioning(inside_parent()))
            left.push_back("pid " + std::to_string(pid) + " naming the work directory");
        for (const auto& entry : work_entries()) left.push_back("work directory entry " + entry);
        return left;
    }

private:
    // Paths below the parent: the demo's processes name their files there (the tmux server's
    // own command line holds the bare parent path, in DEMO_TMPDIR).
    std::string inside_parent() const { return parent_.path() + "/"; }

    fixtures::TempDir parent_;
    fixtures::TmuxScreen screen_;
    std::set<SeenProcess> seen_;
};

// The server-side history caches that emberwick's script wrote for logs under `dir`: their
// names are made from the log path, every character but ASCII letters and digits turned to "_".
// The history caches of the logs under `dir`: their names hold the hex bytes of the log's path.
std::vector<std::string> history_caches_for(const std::string& dir) {
    constexpr std::string_view digits = "0123456789abcdef";
    std::string hex;
    for (const unsigned char c : dir) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    std::vector<std::string> out;
    const std::string cache_dir = "/tmp/emberwick-" + std::to_string(getuid());
    if (!fs::is_directory(cache_dir)) return out;
    for (const auto& e : fs::directory_iterator(cache_dir)) {
        const std::string name = e.path().filename();
        if (name.starts_with('v') && name.find("-" + hex) != std::string::npos) out.push_back(e.path());
    }
    return out;
}

TEST(DemoE2E, WithoutAProgramItTellsWhatItCanShow) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exit_code;
        bool on_stdout;
    };
    for (const Case& c : {Case{"no arguments", {}, 0, true}, Case{"--help", {"--help"}, 0, true},
                          Case{"an unknown program", {"htop"}, 2, false}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> argv = {demo_script()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto result = fixtures::run(argv, {.timeout = 30s});
        const std::string& text = c.on_stdout ? result.out : result.err;
        EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
        EXPECT_NE(text.find("scripts/demo cofferlens | emberwick"), std::string::npos) << text;
        EXPECT_NE(text.find("\n  cofferlens "), std::string::npos) << text;
        EXPECT_NE(text.find("\n  emberwick "), std::string::npos) << text;
    }
}

TEST(DemoE2E, CofferlensListsTheDemoSnapshotsAndCleansUp) {
    DemoRun demo("cofferlens", 160, 40);

    // The list of the five snapshots (two hosts): title and five rows of short id and time.
    std::string screen;
    const bool listed = fixtures::wait_until(
        [&] {
            screen = demo.screen().capture();
            return screen.find("Snapshots (5)") != std::string::npos &&
                   count_matches(screen, R"([0-9a-f]{8}  [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2})") == 5;
        },
        120s);
    ASSERT_TRUE(listed) << screen;
    demo.note_processes();
    EXPECT_TRUE(demo.saw("cofferlens"));
    EXPECT_EQ(demo.work_entries().size(), 1u);

    demo.quit_and_check_clean();
}

TEST(DemoE2E, EmberwickCountsLiveRequestsDrawsTheDayChartAndCleansUp) {
    DemoRun demo("emberwick", 160, 60);

    const auto live = demo.screen().wait_for(R"(Requests  : [1-9])", 120s);
    ASSERT_TRUE(live.has_value()) << demo.screen().capture();
    demo.note_processes();

    // The chart of the backfilled day: its title with a non-zero total and many hourly bars,
    // not just the last minutes of live traffic.
    demo.screen().send_keys({"2"});
    const std::regex title(R"(REQUESTS / 1H — LAST 24 HOURS — updated [0-9hms]+ ago — TOTAL: [1-9][0-9,]* req)");
    std::string day;
    const bool drawn = fixtures::wait_until(
        [&] {
            day = demo.screen().capture();
            return std::regex_search(day, title) && count_matches(day, R"([0-9]{2}:[0-9]{2} +[▓█][▓█░]* [0-9,]+)") >= 20;
        },
        60s);
    ASSERT_TRUE(drawn) << day;
    demo.note_processes();

    EXPECT_TRUE(demo.saw("sshd"));
    EXPECT_TRUE(demo.saw("caddy"));
    EXPECT_TRUE(demo.saw("bash", "scripts/demo.d/traffic"));
    const std::string work = demo.parent() + "/" + demo.work_entries().at(0);
    EXPECT_FALSE(history_caches_for(work).empty()) << "no history cache was written for the demo's log";

    demo.quit_and_check_clean();
    EXPECT_EQ(history_caches_for(work), std::vector<std::string>{});
}

}  // namespace
