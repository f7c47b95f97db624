// emberwick watching three servers in one terminal: three private sshd instances on loopback,
// each with its own Caddy and log, the figures on screen against a recount of the logs.

#include <cstdlib>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "emberwick/internal/sshclient/tests/live_log_cache.hpp"
#include "tests/support/caddy_server.hpp"
#include "tests/support/ssh_server.hpp"
#include "tests/support/tmux_screen.hpp"

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

std::string binary() { return std::string(std::getenv("PROJECT_BINARY_DIR")) + "/bin/emberwick"; }

// Whether a SERVERS row shows a follow that runs. The remote login shell's start-up files may
// write to standard error (a noisy ~/.bashrc), which the row then shows as the tail's
// complaint: the follow runs all the same.
bool running(const std::string& row) {
    return row.find("FOLLOWING") != std::string::npos || row.find("LOG ERROR") != std::string::npos;
}

std::size_t countWith(const std::vector<std::string>& lines, std::size_t from, const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t i = from; i < lines.size(); ++i) n += lines[i].find(needle) != std::string::npos;
    return n;
}

// One monitored server: its sshd, its Caddy, and the name the dashboard gives it.
struct Server {
    fixtures::SshServer ssh;
    fixtures::CaddyServer caddy;
    emberwick::sshclient::tests::RemovesLiveLogCache cache{caddy.log_path()};
    std::string name() const { return "127.0.0.1:" + std::to_string(ssh.port()); }
    // The SERVERS row's requests (the column after the state), or -1 without that row.
    long requestsOn(const std::string& screen) const {
        std::istringstream row(fixtures::row_with(screen, name() + " ")
                                   .substr(fixtures::row_with(screen, name() + " ").find(name()) + name().size()));
        std::string state, requests;
        if (!(row >> state >> requests)) return -1;
        std::erase(requests, ',');
        return requests.find_first_not_of("0123456789") == std::string::npos ? std::stol(requests) : -1;
    }
};

class Fleet : public ::testing::Test {
protected:
    // Repeats a request until the server's row counts more than `above`: a follow that has just
    // begun starts at the log's end.
    static bool countedAbove(const Server& s, const fixtures::TmuxScreen& screen, long above) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (s.caddy.get("alpha.test", "/") != 200) return false;
            if (fixtures::wait_until([&] { return s.requestsOn(screen.capture()) > above; }, 2s)) return true;
        }
        return false;
    }
    void SetUp() override {
        for (int i = 0; i < 3; ++i) servers.push_back(std::make_unique<Server>());
        // One user's HOME logs in on all three, as an operator's does.
        for (int i = 1; i < 3; ++i) servers[i]->ssh.admit_client_of(servers[0]->ssh);
    }
    // -l gives the first server's log; the others name theirs after the target.
    std::string command() const {
        std::string cmd = binary() + " ssh -l " + servers[0]->caddy.log_path();
        for (std::size_t i = 0; i < servers.size(); ++i) {
            cmd += " " + servers[i]->ssh.user() + "@" + servers[i]->name();
            if (i > 0) cmd += "=" + servers[i]->caddy.log_path();
        }
        return cmd;
    }
    std::vector<std::unique_ptr<Server>> servers;
};

TEST_F(Fleet, CombinedAndFocusedFiguresMatchARecountOfTheLogs) {
    fixtures::TmuxScreen screen(command() + "; echo \"exit status $?\"; sleep 30", 200, 50,
                                servers[0]->ssh.client_env());
    ASSERT_TRUE(screen.wait_for("SERVERS", 20s)) << screen.capture();
    ASSERT_TRUE(fixtures::wait_until(
        [&] {
            const std::string now = screen.capture();
            return std::ranges::all_of(
                servers, [&](const auto& s) { return running(fixtures::row_with(now, s->name() + " ")); });
        },
        20s))
        << screen.capture();

    for (const auto& s : servers) ASSERT_TRUE(countedAbove(*s, screen, 0)) << screen.capture();
    // Caddy may log a probe after its answer: the baseline is taken once neither the logs nor
    // the counts on screen have moved for a second.
    std::vector<long> probes;
    std::vector<std::size_t> mark;
    const auto baseline = [&] {
        const std::string now = screen.capture();
        std::vector<long> shown;
        std::vector<std::size_t> logged;
        for (const auto& s : servers) {
            shown.push_back(s->requestsOn(now));
            logged.push_back(s->caddy.line_count());
        }
        return std::pair{shown, logged};
    };
    ASSERT_TRUE(fixtures::wait_until(
        [&] {
            const auto first = baseline();
            std::this_thread::sleep_for(1s);
            const auto second = baseline();
            std::tie(probes, mark) = second;
            return first == second;
        },
        30s));

    // Different traffic on each: successes, misses and failures.
    struct Request {
        std::size_t server;
        std::string host, path;
        int status;
    };
    const std::vector<Request> requests = {
        {0, "alpha.test", "/", 200},           {0, "alpha.test", "/static.txt", 200}, {0, "beta.test", "/missing", 404},
        {1, "beta.test", "/boom", 500},        {1, "gamma.test", "/", 200},           {1, "gamma.test", "/boom", 500},
        {1, "alpha.test", "/old", 301},        {2, "gamma.test", "/nothere", 404},    {2, "beta.test", "/", 200},
        {2, "alpha.test", "/static.txt", 200},
    };
    for (const auto& r : requests) ASSERT_EQ(servers[r.server]->caddy.get(r.host, r.path), r.status) << r.path;

    // The recount, from the logs themselves.
    long total = 0, serverErrors = 0;
    std::vector<long> own;
    for (std::size_t i = 0; i < servers.size(); ++i) {
        // Caddy may log a request after answering it: every one sent must be in the log.
        const auto sent = static_cast<std::size_t>(std::ranges::count(requests, i, &Request::server));
        ASSERT_TRUE(servers[i]->caddy.wait_for_lines(mark[i] + sent));
        const auto lines = servers[i]->caddy.lines();
        own.push_back(probes[i] + static_cast<long>(lines.size() - mark[i]));
        total += own.back();
        serverErrors += static_cast<long>(countWith(lines, mark[i], R"("status":500)"));
    }
    ASSERT_EQ(serverErrors, 2);
    const auto live = screen.wait_for("Requests  : " + std::to_string(total) + "\\b", 10s);
    ASSERT_TRUE(live) << screen.capture() << "\nwanted " << total;
    EXPECT_THAT(*live, HasSubstr("5xx : 2"));
    EXPECT_THAT(*live, HasSubstr("HOST: 3 servers"));
    for (std::size_t i = 0; i < servers.size(); ++i) {
        EXPECT_EQ(servers[i]->requestsOn(*live), own[i]) << servers[i]->name() << "\n" << *live;
        EXPECT_TRUE(running(fixtures::row_with(*live, servers[i]->name() + " "))) << *live;
    }

    // Each server alone: its own figures and its name in the header.
    for (std::size_t i = 0; i < servers.size(); ++i) {
        screen.send_keys({"Tab"});
        const auto focused = screen.wait_for(
            "HOST: " + servers[i]->name() + "[\\s\\S]*Requests  : " + std::to_string(own[i]) + "\\b", 5s);
        ASSERT_TRUE(focused) << screen.capture();
        EXPECT_THAT(*focused, Not(HasSubstr("SERVERS")));
        EXPECT_THAT(*focused, HasSubstr("5xx : " + std::to_string(i == 1 ? 2 : 0)));
    }
    screen.send_keys({"Tab"});
    ASSERT_TRUE(screen.wait_for("HOST: 3 servers", 5s)) << screen.capture();

    // The history reads whole logs: the fleet's total is every line of all three.
    std::size_t logged = 0;
    for (const auto& s : servers) logged += s->caddy.line_count();
    screen.send_keys({"2"});
    const auto day = screen.wait_for("TOTAL: " + std::to_string(logged) + " req", 30s);
    ASSERT_TRUE(day) << screen.capture() << "\nwanted " << logged;
    EXPECT_THAT(*day, HasSubstr(servers[0]->name() + "  ")) << "the stacked chart's legend";
    screen.send_keys({"]"});
    ASSERT_TRUE(screen.wait_for("TOTAL: " + std::to_string(servers[0]->caddy.line_count()) + " req", 10s))
        << screen.capture();

    // ERRORS of all three, each row with its server.
    screen.send_keys({"[", "4"});
    const auto errors = screen.wait_for("RECENT 4xx/5xx ERRORS — 4 entries", 30s);
    ASSERT_TRUE(errors) << screen.capture();
    EXPECT_THAT(fixtures::row_with(*errors, "TIME"), HasSubstr("SERVER"));
    EXPECT_THAT(fixtures::row_with(*errors, "/missing"), HasSubstr(servers[0]->name()));
    EXPECT_THAT(fixtures::row_with(*errors, "/nothere"), HasSubstr(servers[2]->name()));
    EXPECT_THAT(fixtures::row_with(*errors, "/boom"), HasSubstr(servers[1]->name()));

    screen.send_keys({"q"});
    EXPECT_TRUE(screen.wait_for("exit status 0", 10s)) << screen.capture();
}

// A server that cannot be reached is shown with its reason and tried again; the others are
// watched as usual.
TEST_F(Fleet, AnUnreachableServerStopsNoneOfTheOthers) {
    std::string cmd = command();
    cmd += " " + servers[0]->ssh.user() + "@127.0.0.1:1=/var/log/none.log";
    fixtures::TmuxScreen screen(cmd, 120, 40, servers[0]->ssh.client_env());
    ASSERT_TRUE(fixtures::wait_until(
        [&] {
            const std::string now = screen.capture();
            return fixtures::row_with(now, "127.0.0.1:1 ").find("OFFLINE") != std::string::npos &&
                   std::ranges::all_of(
                       servers, [&](const auto& s) { return running(fixtures::row_with(now, s->name() + " ")); });
        },
        20s))
        << screen.capture();
    EXPECT_TRUE(countedAbove(*servers[1], screen, 0)) << screen.capture();
    // Focused on it: its own header says why and when the next attempt comes.
    screen.send_keys({"["});
    const auto alone =
        screen.wait_for("HOST: 127.0.0.1:1 .*OFFLINE — .*Connection refused — (retry in \\d+s|reconnecting)", 10s);
    ASSERT_TRUE(alone) << screen.capture();
    screen.send_keys({"q"});
    EXPECT_EQ(screen.wait_exit(10s), 0);
}

// A server that is down when the dashboard starts is tried again and joins once it answers.
TEST_F(Fleet, AServerDownAtTheStartJoinsOnceItAnswers) {
    Server& late = *servers[2];
    late.ssh.kill_all();
    fixtures::TmuxScreen screen(command(), 160, 40, servers[0]->ssh.client_env());
    ASSERT_TRUE(fixtures::wait_until(
        [&] { return fixtures::row_with(screen.capture(), late.name() + " ").find("OFFLINE") != std::string::npos; },
        20s))
        << screen.capture();
    late.ssh.start();
    ASSERT_TRUE(
        fixtures::wait_until([&] { return running(fixtures::row_with(screen.capture(), late.name() + " ")); }, 40s))
        << screen.capture();
    EXPECT_TRUE(countedAbove(late, screen, 0)) << screen.capture();
    screen.send_keys({"q"});
    EXPECT_EQ(screen.wait_exit(10s), 0);
}

// A ~/.ssh/config alias among the targets names its server as the operator wrote it.
TEST_F(Fleet, AConfigAliasAmongTheTargets) {
    const Server& aliased = *servers[1];
    fixtures::write_file(servers[0]->ssh.ssh_dir() + "/config", "Host web2\n  HostName 127.0.0.1\n  Port " +
                                                                    std::to_string(aliased.ssh.port()) + "\n  User " +
                                                                    aliased.ssh.user() + "\n");
    const std::string cmd = binary() + " ssh -l " + servers[0]->caddy.log_path() + " " + servers[0]->ssh.user() + "@" +
                            servers[0]->name() + " web2=" + aliased.caddy.log_path();
    fixtures::TmuxScreen screen(cmd, 160, 40, servers[0]->ssh.client_env());
    ASSERT_TRUE(fixtures::wait_until([&] { return running(fixtures::row_with(screen.capture(), "web2 ")); }, 20s))
        << screen.capture();
    bool counted = false;
    for (int attempt = 0; attempt < 10 && !counted; ++attempt) {
        ASSERT_EQ(aliased.caddy.get("alpha.test", "/"), 200);
        counted = fixtures::wait_until(
            [&] {
                std::istringstream row(fixtures::row_with(screen.capture(), "web2 "));
                std::string border, name, state, requests;
                return row >> border >> name >> state >> requests && requests != "0";
            },
            2s);
    }
    EXPECT_TRUE(counted) << screen.capture();
    EXPECT_THAT(screen.capture(), HasSubstr("HOST: 2 servers"));
    screen.send_keys({"q"});
    EXPECT_EQ(screen.wait_exit(10s), 0);
}

// One server goes down and comes back: it is OFFLINE meanwhile, the others count on, and it
// is followed again once it is back.
TEST_F(Fleet, AServerThatGoesDownComesBackAndTheOthersAreUnaffected) {
    fixtures::TmuxScreen screen(command(), 160, 40, servers[0]->ssh.client_env());
    ASSERT_TRUE(screen.wait_for("SERVERS", 20s)) << screen.capture();
    for (const auto& s : servers) ASSERT_TRUE(countedAbove(*s, screen, 0)) << screen.capture();

    Server& down = *servers[1];
    down.ssh.kill_all();
    ASSERT_TRUE(fixtures::wait_until(
        [&] { return fixtures::row_with(screen.capture(), down.name() + " ").find("OFFLINE") != std::string::npos; },
        20s))
        << screen.capture();
    EXPECT_THAT(fixtures::row_with(screen.capture(), "EMBERWICK"), HasSubstr("/3 FOLLOWING")) << "not all of them";
    for (const std::size_t i : {0u, 2u}) {
        const std::string now = screen.capture();
        EXPECT_TRUE(running(fixtures::row_with(now, servers[i]->name() + " "))) << now;
        EXPECT_TRUE(countedAbove(*servers[i], screen, servers[i]->requestsOn(now))) << screen.capture();
    }

    down.ssh.start();
    ASSERT_TRUE(
        fixtures::wait_until([&] { return running(fixtures::row_with(screen.capture(), down.name() + " ")); }, 40s))
        << screen.capture();
    const std::string back = screen.capture();
    EXPECT_TRUE(countedAbove(down, screen, down.requestsOn(back))) << screen.capture();
    screen.send_keys({"q"});
    EXPECT_EQ(screen.wait_exit(10s), 0);
}

}  // namespace
