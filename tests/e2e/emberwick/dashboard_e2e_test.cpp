// emberwick end to end: the built program in tmux against a private sshd and a real Caddy.

#include <cstdlib>
#include <regex>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "emberwick/internal/sshclient/shell_quote.hpp"
#include "emberwick/internal/sshclient/tests/held_awk.hpp"
#include "emberwick/internal/sshclient/tests/live_log_cache.hpp"
#include "tests/support/caddy_server.hpp"
#include "tests/support/ssh_server.hpp"
#include "tests/support/tmux_screen.hpp"

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

std::string binary() { return std::string(std::getenv("PROJECT_BINARY_DIR")) + "/bin/emberwick"; }

std::string command(const fixtures::SshServer& ssh, const std::string& log) {
    return binary() + " ssh " + ssh.target() + " -p " + std::to_string(ssh.port()) + " -l " + log;
}

class Dashboard : public ::testing::Test {
protected:
    fixtures::SshServer ssh;
    fixtures::CaddyServer caddy;
    const emberwick::sshclient::tests::RemovesLiveLogCache cache{caddy.log_path()};
};

TEST_F(Dashboard, LiveHistoryErrorsAndQuit) {
    // The shell reports the exit status and keeps the pane alive: tmux 3.3 reports a dead pane's
    // cursor as hidden, whatever the program left behind.
    fixtures::TmuxScreen screen(command(ssh, caddy.log_path()) + "; echo \"exit status $?\"; sleep 30", 140, 45,
                                ssh.client_env());
    ASSERT_TRUE(screen.wait_for("Requests  : 0", 15s)) << screen.capture();
    ASSERT_TRUE(screen.alternate_on());
    // Palette entries reach the terminal: the active tab on green (40) in black (16), the
    // inactive ones muted (65), the error class red (160).
    const std::string colours = screen.capture_escapes();
    EXPECT_TRUE(std::regex_search(colours, std::regex(R"(48;5;40m.*38;5;16m\[1\] LIVE)"))) << colours;
    EXPECT_TRUE(std::regex_search(colours, std::regex(R"(38;5;65m\[2\] 1 DAY)")));
    EXPECT_TRUE(std::regex_search(colours, std::regex(R"(5xx : \x1b\[38;5;160m0)")));

    // The follow starts in the background and begins at the log's end: repeat a first request
    // until the screen counts it, so that every later one is known to be followed.
    bool following = false;
    for (int attempt = 0; attempt < 10 && !following; ++attempt) {
        ASSERT_EQ(caddy.get("alpha.test", "/"), 200);
        following = screen.wait_for("Requests  : 1\\b", 2s).has_value();
    }
    ASSERT_TRUE(following) << screen.capture();

    struct Request {
        std::string host, path;
        int status;
    };
    const std::vector<Request> requests = {
        {"alpha.test", "/static.txt", 200}, {"alpha.test", "/", 200},        {"beta.test", "/old", 301},
        {"beta.test", "/missing", 404},     {"gamma.test", "/nothere", 404}, {"gamma.test", "/boom", 500},
    };
    for (const auto& r : requests) {
        ASSERT_EQ(caddy.get(r.host, r.path), r.status) << r.host << r.path;
        if (r.status >= 400) std::this_thread::sleep_for(1100ms);  // distinct seconds fix the error order
    }
    const std::size_t logged = caddy.line_count();
    ASSERT_GE(logged, requests.size() + 1);

    const auto live = screen.wait_for("Requests  : 7", 2s);
    ASSERT_TRUE(live) << screen.capture();
    EXPECT_THAT(fixtures::row_with(*live, "alpha.test"), HasSubstr("alpha.test 3"));
    EXPECT_THAT(fixtures::row_with(*live, "beta.test"), HasSubstr("beta.test  2"));
    EXPECT_THAT(*live, HasSubstr("127.0.0.1 7"));
    EXPECT_THAT(*live, HasSubstr("2xx : 3"));
    EXPECT_THAT(*live, HasSubstr("3xx : 1"));
    EXPECT_THAT(*live, HasSubstr("4xx : 2"));
    EXPECT_THAT(*live, HasSubstr("5xx : 1"));
    EXPECT_THAT(*live, HasSubstr("HOST: 127.0.0.1"));

    screen.send_keys({"2"});
    // The history reads the whole log, also requests sent before the follow started.
    const std::string total = "TOTAL: " + std::to_string(logged) + " req";
    // Waits for the period's figures below the chart too: a capture can fall between the
    // parts of one frame's output.
    const auto day = screen.wait_for(total + R"([\s\S]*Requests : )" + std::to_string(logged), 20s);
    ASSERT_TRUE(day) << screen.capture();
    EXPECT_THAT(*day, HasSubstr("REQUESTS / 1H — LAST 24 HOURS — updated"));
    EXPECT_THAT(*day, HasSubstr("PERIOD STATS"));
    EXPECT_THAT(*day, HasSubstr("Requests : " + std::to_string(logged)));
    // The current hour's full bar ends with its share of errors; the other hours are empty bars of 0.
    EXPECT_TRUE(std::regex_search(*day, std::regex(R"(\d\d:00  (▓)+(█)+ \d)"))) << *day;
    EXPECT_TRUE(std::regex_search(*day, std::regex(R"(\d\d:00  (░)+ 0 )"))) << *day;

    screen.send_keys({"3"});
    // Waits for the bar of the current period, not only the title: a capture can fall between
    // the parts of one frame's output.
    const auto week = screen.wait_for(R"(REQUESTS / 6H — LAST 7 DAYS[\s\S]*[A-Z][a-z][a-z] \d\dh  (▓)+(█)+ \d)", 20s);
    ASSERT_TRUE(week) << screen.capture();
    EXPECT_THAT(*week, HasSubstr(total));

    screen.send_keys({"4"});
    const auto errors = screen.wait_for("RECENT 4xx/5xx ERRORS — 3 entries", 10s);
    ASSERT_TRUE(errors) << screen.capture();
    const auto boom = errors->find("/boom");
    const auto nothere = errors->find("/nothere");
    const auto missing = errors->find("/missing");
    ASSERT_NE(boom, std::string::npos);
    EXPECT_LT(boom, nothere);
    EXPECT_LT(nothere, missing);
    EXPECT_THAT(fixtures::row_with(*errors, "/boom"), HasSubstr(" 500    GET     gamma.test"));
    EXPECT_THAT(fixtures::row_with(*errors, "/missing"), HasSubstr(" 404    GET     beta.test"));
    EXPECT_THAT(*errors, ::testing::Not(HasSubstr("/old")));

    screen.send_keys({"q"});
    EXPECT_TRUE(screen.wait_for("exit status 0", 10s)) << screen.capture();
    EXPECT_FALSE(screen.alternate_on());
    EXPECT_TRUE(screen.cursor_visible());
}

// The server's awk is held until the screen has shown how far the first load is; then the
// load goes on and the figures come.
TEST(DashboardHistory, TheFirstLoadShowsFilesDoneOfFilesFound) {
    using emberwick::sshclient::shellQuote;
    using emberwick::sshclient::tests::RemovesLiveLogCache;
    const emberwick::sshclient::tests::HeldAwk awk;
    fixtures::SshServer ssh({.force_command = awk.forceCommand()});
    fixtures::CaddyServer caddy;
    for (int i = 0; i < 5; ++i) ASSERT_EQ(caddy.get("alpha.test", "/"), 200);
    ASSERT_TRUE(caddy.wait_for_lines(5));
    // Two rotated copies beside the live log, one of them compressed.
    const std::string rotated = caddy.dir() + "/access.log.1";
    const std::string compressed = caddy.dir() + "/access-1.log.gz";
    fixtures::run_ok({"cp", caddy.log_path(), rotated});
    fixtures::run_ok({"sh", "-c", "gzip -c < " + shellQuote(caddy.log_path()) + " > " + shellQuote(compressed)});
    const RemovesLiveLogCache caches[] = {RemovesLiveLogCache(caddy.log_path()), RemovesLiveLogCache(rotated),
                                          RemovesLiveLogCache(compressed)};

    awk.hold();
    fixtures::TmuxScreen screen(command(ssh, caddy.log_path()), 80, 24, ssh.client_env());
    ASSERT_TRUE(screen.wait_for("Requests  : 0", 15s)) << screen.capture();
    screen.send_keys({"2"});
    const auto loading = screen.wait_for("▒▒ LOADING HISTORY — 0 of 3 files ▒▒", 20s);
    awk.release();
    ASSERT_TRUE(loading) << screen.capture();
    const auto day = screen.wait_for(R"(REQUESTS / 3H[\s\S]*Requests : 15[\s\S]*alpha.test 15)", 20s);
    ASSERT_TRUE(day) << screen.capture();
    EXPECT_THAT(*day, ::testing::Not(HasSubstr("LOADING")));
    screen.send_keys({"q"});
    EXPECT_EQ(screen.wait_exit(10s), 0);
}

TEST_F(Dashboard, UnknownHostKeyFailsBeforeTheScreen) {
    fixtures::SshServer stranger({.write_known_hosts = false});
    // On a terminal, as a user runs it (without one it would stop before connecting).
    fixtures::TmuxScreen screen(command(stranger, caddy.log_path()), 120, 40, stranger.client_env());
    EXPECT_EQ(screen.wait_exit(20s), 1);
    EXPECT_THAT(screen.capture(), HasSubstr("SSH connection failed: dial 127.0.0.1:" + std::to_string(stranger.port()) +
                                            ": host key verification failed"));
}

TEST_F(Dashboard, KeyFileGivenBeforeTheTarget) {
    fixtures::SshServer keyed({.key_in_home = false});
    const std::string cmd = binary() + " ssh -i " + keyed.key_path() + " -l " + caddy.log_path() + " " +
                            keyed.target() + " -p " + std::to_string(keyed.port());
    fixtures::TmuxScreen screen(cmd, 120, 40, keyed.client_env());
    ASSERT_TRUE(screen.wait_for("Requests  : 0", 15s)) << screen.capture();
    EXPECT_THAT(screen.capture(), HasSubstr("LOG: " + caddy.log_path()));
    screen.send_keys({"q"});
    EXPECT_EQ(screen.wait_exit(10s), 0);

    // Without the key file nothing is left to log in with.
    fixtures::TmuxScreen refused(binary() + " ssh " + keyed.target() + " -p " + std::to_string(keyed.port()), 120, 40,
                                 keyed.client_env());
    EXPECT_EQ(refused.wait_exit(20s), 1);
    EXPECT_THAT(refused.capture(), HasSubstr("SSH connection failed: auth setup failed: no SSH auth method available"));
}

TEST_F(Dashboard, MissingLogShowsNothingAndCtrlCQuits) {
    fixtures::TmuxScreen screen(command(ssh, caddy.dir() + "/no-such.log"), 120, 40, ssh.client_env());
    ASSERT_TRUE(screen.wait_for("Requests  : 0", 15s)) << screen.capture();
    ASSERT_EQ(caddy.get("alpha.test", "/"), 200);
    std::this_thread::sleep_for(1500ms);
    EXPECT_THAT(screen.capture(), HasSubstr("Requests  : 0"));
    // In raw mode Ctrl-C reaches the program as a key, not as a signal.
    screen.send_keys({"C-c"});
    EXPECT_EQ(screen.wait_exit(10s), 0);
    EXPECT_TRUE(fixtures::wait_until([&] { return !screen.alternate_on(); }, 3s));
}

}  // namespace
