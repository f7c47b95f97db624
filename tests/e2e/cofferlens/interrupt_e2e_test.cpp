// Quitting and cancelling while restic works, in tmux against a real repository: restic is
// stopped the way it expects, leaves no lock and no process, and a stopped restore is named.
//
// The repository's index file is replaced by a FIFO that nobody writes, so each restic that
// loads the index (the file listing, a restore) waits there for as long as the test needs, a
// restore while it holds the repository lock, like restic on a repository that answers slowly.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/process.hpp"
#include "tests/support/process_table.hpp"
#include "tests/support/tmux_screen.hpp"

namespace {

using namespace std::chrono_literals;
using fixtures::TempDir;
using fixtures::TmuxScreen;
namespace fs = std::filesystem;

std::string binary() { return std::string(std::getenv("PROJECT_BINARY_DIR")) + "/bin/cofferlens"; }

// A running process, told apart from a later one with the same pid by its start time.
struct Process {
    int pid = 0;
    unsigned long long start_time = 0;
    bool alive() const {
        const auto table = fixtures::process_table();
        const auto it = table.find(pid);
        return it != table.end() && it->second.start_time == start_time && it->second.state != 'Z';
    }
};

class Interrupting : public ::testing::Test {
protected:
    TempDir dir{"interrupt"};
    TempDir home{"home"};
    std::string repo = dir / "repo";
    std::map<std::string, std::string> env{
        {"RESTIC_REPOSITORY", repo}, {"RESTIC_PASSWORD", "pw"}, {"RESTIC_CACHE_DIR", dir / "backup-cache"}};

    void SetUp() override {
        fixtures::run_ok({"restic", "init"}, {.env = env});
        fs::create_directories(dir / "src");
        fs::create_directories(dir / "envs");
        fixtures::write_file(dir / "src/file.txt", "content\n");
        fixtures::run_ok({"restic", "backup", dir / "src"}, {.env = env});
        for (const auto& entry : fs::directory_iterator(repo + "/index")) {
            fs::remove(entry.path());
            ASSERT_EQ(mkfifo(entry.path().c_str(), 0600), 0);
        }
        // cofferlens's restic gets a cache of its own, so the index is read from the repository.
        std::string text;
        for (const auto& [key, value] : env)
            text += key + "=" + (key == "RESTIC_CACHE_DIR" ? dir / "cache" : value) + "\n";
        fixtures::write_file(dir / "envs/.repo.env", text);
    }

    std::unique_ptr<TmuxScreen> start() {
        return std::make_unique<TmuxScreen>(
            binary() + " --env-dir " + (dir / "envs") + "; s=$?; echo cofferlens-exit=$s; sleep 5; exit $s", 100, 30,
            std::map<std::string, std::string>{{"HOME", home.path()}});
    }

    static void expect_screen(const TmuxScreen& screen, const std::string& regex) {
        EXPECT_TRUE(screen.wait_for(regex)) << "no match for " << regex << " in\n" << screen.capture();
    }

    // The restic processes below the pane's shell whose arguments begin with `command`.
    static std::vector<Process> restic_below(const TmuxScreen& screen, const std::string& command) {
        const auto table = fixtures::process_table();
        std::vector<Process> found;
        for (const auto& [pid, info] : table) {
            if (info.comm != "restic" || info.state == 'Z' || !fixtures::command_line(pid).starts_with(command))
                continue;
            for (int up = info.ppid; up > 1;) {
                if (up == screen.pane_pid()) {
                    found.push_back({pid, info.start_time});
                    break;
                }
                const auto parent = table.find(up);
                up = parent == table.end() ? 0 : parent->second.ppid;
            }
        }
        return found;
    }

    // Waits until a `command` restic runs below the pane and, when `locked`, the repository is
    // locked: the state the interruption is about.
    static std::vector<Process> wait_for_restic(const TmuxScreen& screen, const std::string& command,
                                                const std::string& locks) {
        std::vector<Process> found;
        EXPECT_TRUE(fixtures::wait_until(
            [&] {
                found = restic_below(screen, command);
                return !found.empty() && (locks.empty() || !fs::is_empty(locks));
            },
            20s))
            << command << (locks.empty() ? "" : " holding a lock") << " never seen\n"
            << screen.capture();
        return found;
    }

    std::string locks_left() const { return fixtures::run_ok({"restic", "list", "locks", "--no-lock"}, {.env = env}); }

    static void expect_gone(const std::vector<Process>& processes) {
        for (const auto& p : processes) {
            EXPECT_TRUE(fixtures::wait_until([&] { return !p.alive(); }, 5s)) << "restic " << p.pid << " still runs";
        }
    }
};

TEST_F(Interrupting, QuitDuringTheFileListingLeavesNoResticBehind) {
    auto screen = start();
    expect_screen(*screen, "loading files…");
    const auto listing = wait_for_restic(*screen, "restic ls", "");
    screen->send_keys({"q"});
    expect_screen(*screen, "cofferlens-exit=0");
    expect_gone(listing);
    EXPECT_EQ(locks_left(), "");
}

TEST_F(Interrupting, CancelThenQuitDuringRestoresThatHoldTheLock) {
    auto screen = start();
    expect_screen(*screen, "Snapshots \\(1\\)");
    const auto restore_into = [&](const std::string& target) {
        screen->send_keys({"r"});
        expect_screen(*screen, "Restore to directory");
        screen->send_keys({"C-u"});
        screen->send_keys({"-l", target});
        screen->send_keys({"Enter"});
        expect_screen(*screen, "Confirm restore");
        screen->send_keys({"y"});
        expect_screen(*screen, "restore running into " + target);
        return wait_for_restic(*screen, "restic restore", repo + "/locks");
    };

    // Esc asks, y stops: the status names what is left in the target.
    const std::string first = home.path() + "/first";
    const auto stopped = restore_into(first);
    screen->send_keys({"Escape"});
    expect_screen(*screen, "Stop the running restore\\? " + first + " keeps what is restored so far\\. \\[y/n\\]");
    screen->send_keys({"y"});
    expect_screen(*screen, "restore stopped: " + first + " holds an incomplete restore");
    expect_gone(stopped);
    EXPECT_EQ(locks_left(), "");

    // q asks, y stops and quits, with the listing still waiting: both go, and standard error
    // names the target after the screen is given back.
    const std::string second = home.path() + "/second";
    auto running = restore_into(second);
    const auto listing = restic_below(*screen, "restic ls");
    EXPECT_FALSE(listing.empty()) << "the file listing should still be waiting";
    running.insert(running.end(), listing.begin(), listing.end());
    screen->send_keys({"q"});
    expect_screen(*screen, "A restore is running\\. Stop it and quit\\? \\[y/n\\]");
    screen->send_keys({"y"});
    expect_screen(*screen,
                  "cofferlens: restore stopped: " + second + " holds an incomplete restore\ncofferlens-exit=0");
    EXPECT_FALSE(screen->alternate_on());
    expect_gone(running);
    EXPECT_EQ(locks_left(), "");
}

}  // namespace
