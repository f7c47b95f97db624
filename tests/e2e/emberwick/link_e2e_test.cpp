// emberwick end to end: the link is cut while the dashboard runs, and the figures come back
// equal to what the server wrote.

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "emberwick/internal/sshclient/tests/access_lines.hpp"
#include "emberwick/internal/sshclient/tests/held_awk.hpp"
#include "emberwick/internal/sshclient/tests/live_log_cache.hpp"
#include "tests/support/process.hpp"
#include "tests/support/process_table.hpp"
#include "tests/support/ssh_server.hpp"
#include "tests/support/tmux_screen.hpp"

namespace {

using namespace std::chrono_literals;

std::string binary() { return std::string(std::getenv("PROJECT_BINARY_DIR")) + "/bin/emberwick"; }

std::string command(const fixtures::SshServer& ssh, const std::string& log) {
    return binary() + " ssh " + ssh.target() + " -p " + std::to_string(ssh.port()) + " -l " + log;
}

// The server process that carries the dashboard's connection: the listener's child.
int sessionServer(const fixtures::SshServer& ssh) {
    for (const auto& [pid, info] : fixtures::process_table())
        if (info.ppid == ssh.listener_pid()) return pid;
    return -1;
}

enum class Cut { Killed, Stopped, KilledAndRotated };

class LinkOutage : public ::testing::Test {
protected:
    void write(int count, const std::string& path = "") {
        std::ofstream out(path.empty() ? log_ : path, std::ios::app);
        for (int i = 0; i < count; ++i) out << emberwick::sshclient::tests::caddyLine({}) << "\n";
    }

    void waitForRequests(fixtures::TmuxScreen& screen, int count) {
        const auto shown = screen.wait_for("Requests  : " + std::to_string(count) + "\\b", 60s);
        ASSERT_TRUE(shown) << screen.capture();
    }

    // N lines, the cut, M lines while no new login can happen, the link back, K lines: the
    // dashboard counts exactly N + M + K (and the one line that showed the follow runs).
    void countAcross(Cut cut) {
        write(0);
        fixtures::TmuxScreen screen(
            binary() + " ssh " + ssh_.target() + " -p " + std::to_string(ssh_.port()) + " -l " + log_ + "; sleep 30",
            120, 30, ssh_.client_env());
        bool following = false;
        for (int attempt = 0; attempt < 15 && !following; ++attempt) {
            write(1);
            following = screen.wait_for("Requests  : 1\\b", 2s).has_value();
        }
        ASSERT_TRUE(following) << screen.capture();
        write(40);
        waitForRequests(screen, 41);

        const int listener = ssh_.listener_pid();
        const int session = sessionServer(ssh_);
        ASSERT_GT(session, 0);
        kill(listener, SIGSTOP);
        kill(session, cut == Cut::Stopped ? SIGSTOP : SIGKILL);
        const auto offline = screen.wait_for("OFFLINE — connection lost", 40s);
        write(30);
        if (cut == Cut::KilledAndRotated) {
            std::filesystem::rename(log_, log_ + ".1");
            write(5);
        }
        kill(listener, SIGCONT);
        if (cut == Cut::Stopped) kill(session, SIGCONT);
        ASSERT_TRUE(offline) << screen.capture();
        const int whileOffline = cut == Cut::KilledAndRotated ? 35 : 30;
        waitForRequests(screen, 41 + whileOffline);
        ASSERT_TRUE(screen.wait_for("FOLLOWING", 30s)) << screen.capture();
        write(20);
        waitForRequests(screen, 61 + whileOffline);
        std::this_thread::sleep_for(2s);
        EXPECT_TRUE(screen.wait_for("Requests  : " + std::to_string(61 + whileOffline) + "\\b", 1s))
            << "no line may be counted twice\n"
            << screen.capture();
        screen.send_keys({"q"});
    }

    fixtures::SshServer ssh_;
    const std::string log_ = ssh_.server_dir() + "/access.log";
};

TEST_F(LinkOutage, AKilledSessionLosesNoLine) { countAcross(Cut::Killed); }

TEST_F(LinkOutage, AServerThatStopsAnsweringLosesNoLine) { countAcross(Cut::Stopped); }

TEST_F(LinkOutage, ARotationDuringTheOutageLosesNoLine) { countAcross(Cut::KilledAndRotated); }

// The history load in progress when the link drops fails with it, and is made again as soon
// as the link is back (not only at the next retry after a failure, 30 s later).
TEST(LinkOutageHistory, ALoadTheOutageCutOffIsMadeAgainOnceTheLinkIsBack) {
    const emberwick::sshclient::tests::HeldAwk awk;
    fixtures::SshServer ssh({.force_command = awk.forceCommand()});
    const std::string log = ssh.server_dir() + "/access.log";
    const emberwick::sshclient::tests::RemovesLiveLogCache cache(log);
    {
        std::ofstream out(log);
        const auto now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        for (int i = 0; i < 5; ++i) out << emberwick::sshclient::tests::caddyLine({.ts = now - 60}) << "\n";
    }
    awk.hold();
    fixtures::TmuxScreen screen(command(ssh, log), 120, 30, ssh.client_env());
    ASSERT_TRUE(screen.wait_for("Requests  : 0", 15s)) << screen.capture();
    screen.send_keys({"2"});
    ASSERT_TRUE(screen.wait_for("LOADING HISTORY", 20s)) << screen.capture();
    const int session = sessionServer(ssh);
    ASSERT_GT(session, 0);
    kill(session, SIGKILL);
    ASSERT_TRUE(screen.wait_for("OFFLINE", 20s)) << screen.capture();
    ASSERT_TRUE(screen.wait_for("FOLLOWING", 30s)) << screen.capture();
    awk.release();
    const auto day = screen.wait_for(R"(TOTAL: 5 req[\s\S]*Requests : 5)", 15s);
    ASSERT_TRUE(day) << screen.capture();
    screen.send_keys({"q"});
    EXPECT_EQ(screen.wait_exit(10s), 0);
}

}  // namespace
