// emberwick in tmux against a private sshd and a real Caddy: the help and errors overlays,
// Q, scrolling the errors tab by keys, and screens that keep their frame at 80x24 and 120x40.

#include <filesystem>
#include <regex>
#include <string>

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

// Each test fills a Caddy log or names one that cannot be read, starts the program in a tmux pane
// of a fixed size, then alternates keys with waits for text on the screen. A wait comes after each
// key that changes the view, because the program redraws on its own time and an immediate capture
// could still show the old one. Checks that depend on position split the capture into rows or read
// the range in the list's border. The tests end by quitting with a key and expecting exit status
// 0.
std::string binary() { return std::string(std::getenv("PROJECT_BINARY_DIR")) + "/bin/emberwick"; }

// Splits a capture at its newlines. The result is never empty, so front() is valid even for an
// empty screen, and a trailing newline adds an empty last row: "a\n" gives "a" and "".
std::vector<std::string> rows(const std::string& screen) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= screen.size()) {
        // Without a further newline find returns npos, and min turns that into the end of the
        // text, so the last row is kept and the loop ends.
        const std::size_t end = std::min(screen.find('\n', start), screen.size());
        out.push_back(screen.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The first row shown of the errors list: the "N–M of T" in its border.
int firstErrorRow(const std::string& screen) {
    std::smatch match;
    // "26–49 of 60" gives 26; a screen without such a range gives -1, which no expected row
    // equals.
    if (!std::regex_search(screen, match, std::regex(R"(([0-9]+)–[0-9]+ of [0-9]+)"))) return -1;
    return std::stoi(match[1]);
}

class DashboardKeys : public ::testing::Test {
protected:
    std::string command() const {
        return binary() + " ssh " + ssh.target() + " -p " + std::to_string(ssh.port()) + " -l " + caddy.log_path();
    }

    fixtures::SshServer ssh;
    fixtures::CaddyServer caddy;
    // Declared after caddy, since its initialiser asks caddy for the log path.
    const emberwick::sshclient::tests::RemovesLiveLogCache cache{caddy.log_path()};
};

TEST_F(DashboardKeys, EveryTabKeepsItsFrameAt80x24And120x40) {
    // 30 errors are more than a 24-row screen can list, so the errors tab is also checked with a
    // list longer than the screen.
    for (int i = 0; i < 30; ++i) ASSERT_EQ(caddy.get("alpha.test", "/missing" + std::to_string(i)), 404);
    struct Size {
        int width, height;
    };
    for (const Size size : {Size{80, 24}, Size{120, 40}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        fixtures::TmuxScreen screen(command(), size.width, size.height, ssh.client_env());
        ASSERT_TRUE(screen.wait_for("FOLLOWING", 20s)) << screen.capture();
        for (const char* tab : {"1", "2", "3", "4"}) {
            SCOPED_TRACE(std::string("tab ") + tab);
            screen.send_keys({tab});
            // Text from the tab's own content, not from the tab bar. The std::string makes ==
            // compare characters rather than addresses.
            const char* loaded = std::string(tab) == "1"   ? "TOP PATHS"
                                 : std::string(tab) == "4" ? "RECENT 4xx/5xx ERRORS"
                                                           : "REQUESTS /";
            const auto shown = screen.wait_for(loaded, 30s);
            ASSERT_TRUE(shown) << screen.capture();
            const auto lines = rows(*shown);
            // Guards the indexing below. A capture may hold one row more than the pane, so the
            // footer is looked up by height, row 23 of an 80x24 pane, and not as the last element.
            ASSERT_GE(lines.size(), static_cast<std::size_t>(size.height));
            // Header on the first row, tab bar on the second, footer on the last: nothing
            // scrolled off or wrapped.
            EXPECT_THAT(lines[0], HasSubstr("HOST: 127.0.0.1"));
            EXPECT_THAT(lines[1], HasSubstr("[1] LIVE"));
            EXPECT_THAT(lines[static_cast<std::size_t>(size.height - 1)], HasSubstr("q quit"));
        }
        screen.send_keys({"q"});
        EXPECT_EQ(screen.wait_exit(10s), 0);
    }
}

TEST_F(DashboardKeys, HelpErrorsOverlayScrollingAndCapitalQ) {
    // Sent before the program starts, so the list's total is fixed at 60 while the keys are tried.
    for (int i = 0; i < 60; ++i) ASSERT_EQ(caddy.get("alpha.test", "/gone/" + std::to_string(i)), 404);
    fixtures::TmuxScreen screen(command(), 100, 30, ssh.client_env());
    ASSERT_TRUE(screen.wait_for("FOLLOWING", 20s)) << screen.capture();

    screen.send_keys({"?"});
    const auto help = screen.wait_for("KEYS — LIVE", 5s);
    ASSERT_TRUE(help) << screen.capture();
    EXPECT_THAT(*help, HasSubstr("the last errors in full"));
    screen.send_keys({"Escape"});
    ASSERT_TRUE(screen.wait_for("TOP HOSTS", 5s)) << screen.capture();
    EXPECT_THAT(screen.capture(), Not(HasSubstr("KEYS —")));

    screen.send_keys({"e"});
    ASSERT_TRUE(screen.wait_for("LAST ERRORS", 5s)) << screen.capture();
    // The same key closes the overlay again.
    screen.send_keys({"e"});
    ASSERT_TRUE(screen.wait_for("TOP HOSTS", 5s)) << screen.capture();

    // 60 errors, 24 rows on a 30-row screen.
    screen.send_keys({"4"});
    const auto errors = screen.wait_for("1–24 of 60", 30s);
    ASSERT_TRUE(errors) << screen.capture();
    struct Step {
        std::vector<std::string> keys;
        int first;
    };
    // Each step starts where the one before ended. A page is 24 rows, so NPage goes from 2 to 26
    // and PPage from 36 to 12; the last possible first row is 60 - 24 + 1 = 37, where G and End
    // stop.
    const std::vector<Step> steps = {
        {{"j"}, 2},   {{"Down"}, 3},   {{"k"}, 2}, {{"NPage"}, 26}, {{"G"}, 37},
        {{"Up"}, 36}, {{"PPage"}, 12}, {{"g"}, 1}, {{"End"}, 37},   {{"Home"}, 1},
    };
    for (const auto& step : steps) {
        screen.send_keys(step.keys);
        const auto moved = screen.wait_for(std::to_string(step.first) + "–[0-9]+ of 60", 5s);
        ASSERT_TRUE(moved) << step.keys.front() << "\n" << screen.capture();
        // The wait's pattern is not anchored: "2–" would also match inside "12–35 of 60". Reading
        // the whole number back settles which row is first.
        EXPECT_EQ(firstErrorRow(*moved), step.first) << step.keys.front();
    }
    screen.send_keys({"?"});
    const auto errorsHelp = screen.wait_for("KEYS — ERRORS", 5s);
    ASSERT_TRUE(errorsHelp) << screen.capture();
    EXPECT_THAT(*errorsHelp, HasSubstr("PgUp PgDn"));

    // The help is still open here, so this also shows that Q quits from within an overlay.
    screen.send_keys({"Q"});
    EXPECT_EQ(screen.wait_exit(10s), 0) << screen.capture();
}

TEST_F(DashboardKeys, AMissingLogShowsTheTailsOwnMessage) {
    const std::string missing = caddy.dir() + "/no-such.log";
    fixtures::TmuxScreen screen(
        binary() + " ssh " + ssh.target() + " -p " + std::to_string(ssh.port()) + " -l " + missing, 120, 40,
        ssh.client_env());
    const auto shown = screen.wait_for("cannot open", 20s);
    ASSERT_TRUE(shown) << screen.capture();
    // The first row is the header, which has to name the log itself, not only the screen
    // somewhere.
    EXPECT_THAT(rows(*shown).front(), HasSubstr("no-such.log"));
    EXPECT_THAT(rows(*shown).front(), Not(HasSubstr("FOLLOWING")));
    screen.send_keys({"e"});
    const auto errors = screen.wait_for("LAST ERRORS", 5s);
    ASSERT_TRUE(errors) << screen.capture();
    EXPECT_THAT(*errors, HasSubstr("STREAM"));
    EXPECT_THAT(*errors, HasSubstr("cannot open"));
    screen.send_keys({"q"});
    EXPECT_EQ(screen.wait_exit(10s), 0);
}

// The remote commands run as an account that may not read the log (sshd drops to nobody):
// the header names the tail's complaint instead of looking like an idle server.
TEST(DashboardHealth, AnUnreadableLogShowsTheTailsOwnMessage) {
    // sshd runs this in place of the command the client asked for and leaves that one in
    // SSH_ORIGINAL_COMMAND, which sh then runs under the other ids. Clearing the supplementary
    // groups keeps a group membership from still granting access to the log.
    fixtures::SshServer ssh(fixtures::SshServer::Options{
        .force_command = "exec setpriv --reuid=65534 --regid=65534 --clear-groups -- sh -c \"$SSH_ORIGINAL_COMMAND\""});
    fixtures::CaddyServer caddy;
    const emberwick::sshclient::tests::RemovesLiveLogCache cache{caddy.log_path()};
    ASSERT_EQ(caddy.get("alpha.test", "/"), 200);
    // Replaces the whole mode with 0600, so only the file's owner can read it, and the account
    // above is not the owner.
    std::filesystem::permissions(caddy.log_path(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    fixtures::TmuxScreen screen(
        binary() + " ssh " + ssh.target() + " -p " + std::to_string(ssh.port()) + " -l " + caddy.log_path(), 120, 40,
        ssh.client_env());
    const auto shown = screen.wait_for("Permission denied", 20s);
    ASSERT_TRUE(shown) << screen.capture();
    EXPECT_THAT(rows(*shown).front(), HasSubstr("cannot open"));
    EXPECT_THAT(rows(*shown).front(), Not(HasSubstr("FOLLOWING")));
    screen.send_keys({"q"});
    EXPECT_EQ(screen.wait_exit(10s), 0);
}

}  // namespace
