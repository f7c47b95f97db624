// The servers of the command line: ports, log paths and the names the dashboard gives them.

#include <gtest/gtest.h>

#include "emberwick/cmd/targets.hpp"

namespace emberwick::cmd {
namespace {

// The common port is 2200 rather than 22, the default of ServerTarget, so a port that was never
// filled in would show up.
TEST(Targets, PortsAndLogPathsOfEachTarget) {
    struct Case {
        const char* word;
        std::string login;
        int port;
        std::string logPath;
    };
    // The path starts at the first "=", so "logs/a=b.log" keeps its own. Brackets separate an IPv6
    // address from its port; without them "fe80::1" has several colons and is taken whole, with
    // the common port.
    for (const auto& c : {
             Case{"root@web1", "root@web1", 2200, "/var/log/caddy/access.log"},
             Case{"root@web2:2222", "root@web2", 2222, "/var/log/caddy/access.log"},
             Case{"root@web2=/srv/caddy/access.log", "root@web2", 2200, "/srv/caddy/access.log"},
             Case{"admin@web3:22=logs/a=b.log", "admin@web3", 22, "logs/a=b.log"},
             Case{"admin@[::1]:2022", "admin@[::1]", 2022, "/var/log/caddy/access.log"},
             Case{"admin@[::1]", "admin@[::1]", 2200, "/var/log/caddy/access.log"},
             Case{"admin@fe80::1", "admin@fe80::1", 2200, "/var/log/caddy/access.log"},
         }) {
        const auto targets = parseTargets({c.word}, 2200, "/var/log/caddy/access.log");
        ASSERT_TRUE(targets) << c.word << ": " << targets.error().one_line();
        ASSERT_EQ(targets->size(), 1u);
        EXPECT_EQ(targets->front().login, c.login) << c.word;
        EXPECT_EQ(targets->front().port, c.port) << c.word;
        EXPECT_EQ(targets->front().logPath, c.logPath) << c.word;
    }
}

TEST(Targets, MistakesAreNamed) {
    struct Case {
        const char* word;
        const char* error;
    };
    // A colon with nothing behind it is an error and does not fall back to the common port;
    // likewise an empty path after "=" does not fall back to the common log path.
    for (const auto& c : {
             Case{"root@web:0", "invalid port in target \"root@web:0\": 1-65535 expected"},
             Case{"root@web:", "invalid port in target \"root@web:\": 1-65535 expected"},
             Case{"root@web:22x", "invalid port in target \"root@web:22x\": 1-65535 expected"},
             Case{"root@[::1]x", "invalid target \"root@[::1]x\": text after the address"},
             Case{"root@web=", "empty log path in target \"root@web=\""},
             Case{"=/var/log/x", "empty target in \"=/var/log/x\""},
         }) {
        // A good target comes first, to show that one bad word fails the whole list and that the
        // error quotes the bad word.
        const auto targets = parseTargets({"ok@fine", c.word}, 22, "/l");
        ASSERT_FALSE(targets) << c.word;
        EXPECT_EQ(targets.error().one_line(), c.error);
    }
}

TEST(Targets, NamesAreTheHostsMadeUnique) {
    // Covers the three stages of naming. The two web hosts are unique and keep the bare host, even
    // though they share port 22. The pair with ports 2201 and 2202 is told apart by adding them.
    // Both "lb" targets become "lb:22", still equal, and end up with their whole words, path
    // included.
    const auto targets = parseTargets(
        {"root@web1", "root@10.0.0.5:2201", "root@10.0.0.5:2202", "a@lb", "b@lb=/x.log", "root@web2"}, 22, "/l");
    ASSERT_TRUE(targets);
    std::vector<std::string> names;
    for (const auto& t : *targets) names.push_back(t.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"web1", "10.0.0.5:2201", "10.0.0.5:2202", "a@lb", "b@lb=/x.log", "web2"}));
}

}  // namespace
}  // namespace emberwick::cmd
