// The command line of the built program: texts, exit statuses, and that no connection is tried
// when the arguments are wrong.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/version.hpp"
#include "tests/support/process.hpp"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// PROJECT_BINARY_DIR has to be set in the environment of the test.
std::string binary() { return std::string(std::getenv("PROJECT_BINARY_DIR")) + "/bin/emberwick"; }

// A listening socket on 127.0.0.1 that records whether anyone connected.
class Listener {
public:
    Listener() {
        // Non-blocking, so that accept in connected() returns at once when nobody has connected.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        // The port stays 0, which lets the system choose a free one; getsockname reads it back
        // after bind.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("listener setup failed");
        port_ = ntohs(addr.sin_port);
    }
    ~Listener() { ::close(fd_); }
    int port() const { return port_; }
    // The kernel completes connections into the listen queue without an accept, so this can be
    // asked after the program has ended. Each call takes one connection off the queue: a true
    // answer uses it up.
    bool connected() const {
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) return false;
        ::close(client);
        return true;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Quotes text as one shell word. A single quote cannot stand inside single quotes, so it closes
// them, adds an escaped quote and opens them again: a'b becomes 'a'\''b'.
std::string shellWord(const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

class Cli : public ::testing::Test {
protected:
    // Runs without a terminal, so a correct ssh command line gets no further than checkTerminal.
    // This serves for help, version and usage errors, which are all reported before that check.
    fixtures::ProcessResult emberwick(std::vector<std::string> args) {
        args.insert(args.begin(), binary());
        // An empty home: no keys, no known hosts; no agent.
        return fixtures::run(
            args, {.env = {{"HOME", home.path()}, {"SSH_AUTH_SOCK", ""}}, .timeout = std::chrono::seconds(20)});
    }
    // The same on a terminal (a pseudo-terminal from script(1)): what it printed, both streams
    // together, with the terminal's CR LF line ends made plain again.
    fixtures::ProcessResult emberwickOnTerminal(const std::vector<std::string>& args) {
        // script hands its command to a shell as one string, so each argument is quoted to arrive
        // unchanged, control characters included.
        std::string command = shellWord(binary());
        for (const auto& a : args) command += " " + shellWord(a);
        // The -e option makes script return the exit status of the program instead of its own,
        // which the tests rely on. The recording itself goes to /dev/null.
        auto r = fixtures::run({"script", "-qefc", command, "/dev/null"},
                               {.env = {{"HOME", home.path()}, {"SSH_AUTH_SOCK", ""}, {"TERM", "xterm"}},
                                .timeout = std::chrono::seconds(20)});
        for (std::size_t at; (at = r.out.find("\r\n")) != std::string::npos;) r.out.replace(at, 2, "\n");
        // The terminal merges both streams into out. Moving the text to err lets tests look for
        // error messages in the same field as with emberwick().
        r.err = std::exchange(r.out, {});
        return r;
    }
    // googletest builds a new fixture for each test, so neither files in this home nor connections
    // to the listener carry over from one test to the next.
    fixtures::TempDir home{"cli-home"};
    Listener server;
};

TEST_F(Cli, RootAlonePrintsHelp) {
    const auto r = emberwick({});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_THAT(r.out, HasSubstr("TUI monitor for Caddy web server logs over SSH"));
    EXPECT_THAT(r.out, HasSubstr("ssh"));
    EXPECT_THAT(r.out, HasSubstr("Connect to server and monitor Caddy logs"));
    EXPECT_THAT(r.out, HasSubstr("Usage:"));
    // Help that was not asked for is still no error: it goes to standard output with status 0.
    EXPECT_EQ(r.err, "");
}

TEST_F(Cli, SshHelpShowsFlagsAndExamples) {
    const auto r = emberwick({"ssh", "--help"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_THAT(r.out, HasSubstr("emberwick ssh [OPTIONS] TARGET..."));
    for (const char* text :
         {"-p,--port", "SSH port", "22", "-l,--log", "Path to Caddy access log on remote server",
          "/var/log/caddy/access.log", "-i,--key", "SSH private key path (default: ~/.ssh/id_rsa or id_ed25519)",
          "Examples:\n  emberwick ssh root@192.168.1.10\n  emberwick ssh -p 2222 admin@web.example.com\n"
          "  emberwick ssh -l /var/log/caddy/access.log root@192.168.1.10\n"
          "  emberwick ssh root@web1 root@web2=/srv/caddy/access.log admin@web3:2222\n",
          "TARGET=PATH", "In the dashboard, ? lists the keys of the current tab."}) {
        EXPECT_THAT(r.out, HasSubstr(text));
    }
}

TEST_F(Cli, VersionFlagsPrintNameAndProjectVersion) {
    for (const char* flag : {"-V", "--version"}) {
        const auto r = emberwick({flag});
        EXPECT_EQ(r.exit_code, 0) << flag;
        EXPECT_EQ(r.out, std::string("emberwick ") + support::project_version + "\n") << flag;
        EXPECT_EQ(r.err, "") << flag;
    }
}

TEST_F(Cli, UsageErrorsExitOneWithoutConnecting) {
    const std::string port = std::to_string(server.port());
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string message;
        // True when the mistake is found within ssh, which prints its full usage; false when the
        // root command finds it and just points to --help.
        bool withUsage;
    };
    // The mistakes are caught at different stages. CLI11 rejects bad -p values and unknown words
    // while parsing, whereas runSsh finds the missing target and parseTargets the bad target port
    // and the empty path. In the case of the target's port the first target is a good one, yet it
    // must not be dialled either.
    const std::vector<Case> cases = {
        {"no target", {"ssh", "-p", port}, "requires at least 1 arg(s), only received 0\n", true},
        {"a target's port",
         {"ssh", "u@127.0.0.1", "u@127.0.0.1:99999", "-p", port},
         "invalid port in target \"u@127.0.0.1:99999\": 1-65535 expected\n",
         true},
        {"an empty log path", {"ssh", "u@127.0.0.1=", "-p", port}, "empty log path in target \"u@127.0.0.1=\"\n", true},
        {"port not a number", {"ssh", "-p", "twenty-two", "u@127.0.0.1"}, "twenty-two", true},
        // 70000 would wrap around to 4464 on the wire.
        {"port above 65535", {"ssh", "-p", "70000", "u@127.0.0.1"}, "70000", true},
        {"port 0", {"ssh", "-p", "0", "u@127.0.0.1"}, "--port", true},
        {"unknown flag", {"ssh", "--bogus", "-p", port, "u@127.0.0.1"}, "--bogus", true},
        {"unknown subcommand", {"sshh", "u@127.0.0.1"}, "sshh", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = emberwick(c.args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_THAT(r.err, HasSubstr(c.message));
        if (c.withUsage) {
            EXPECT_THAT(r.err, HasSubstr("Usage: emberwick ssh [OPTIONS] TARGET..."));
        } else {
            EXPECT_THAT(r.err, HasSubstr("--help"));
        }
        EXPECT_THAT(r.err, Not(HasSubstr("SSH connection failed")));
        EXPECT_FALSE(server.connected()) << "no connection";
    }
    // The loop accepts the message anywhere in the output; this checks that it comes before the
    // usage text.
    const auto first = emberwick({"ssh", "-p", port});
    EXPECT_THAT(first.err, StartsWith("requires at least 1 arg(s), only received 0\n"));
}

TEST_F(Cli, WithoutAUsableTerminalItSaysSoInOneLineBeforeConnecting) {
    const std::string port = std::to_string(server.port());
    struct Case {
        const char* name;
        std::string term;
        std::string error;
    };
    // TERM is a usable type here, so the missing tty is the one thing left to complain about.
    for (const auto& c : {
             Case{"no terminal at all", "xterm",
                  "emberwick needs a terminal: standard input and output must be a tty\n"},
         }) {
        const auto r = fixtures::run({binary(), "ssh", "-p", port, "u@127.0.0.1"},
                                     {.env = {{"HOME", home.path()}, {"SSH_AUTH_SOCK", ""}, {"TERM", c.term}}});
        EXPECT_EQ(r.exit_code, 1) << c.name;
        EXPECT_EQ(r.err, c.error) << c.name;
        EXPECT_FALSE(server.connected()) << c.name;
    }
    for (const auto& c : {
             Case{"TERM dumb", "dumb", "the terminal type \"dumb\" cannot show a full-screen interface\n"},
             Case{"TERM empty", "", "TERM is not set: emberwick needs the terminal's type\n"},
         }) {
        // TERM is set in the command line itself, so the program sees this value whatever script
        // was started with. An empty value is reported just like an unset one.
        const std::string command = "TERM=" + c.term + " " + shellWord(binary()) + " ssh -p " + port + " u@127.0.0.1";
        auto r =
            fixtures::run({"script", "-qefc", command, "/dev/null"},
                          {.env = {{"HOME", home.path()}, {"SSH_AUTH_SOCK", ""}}, .timeout = std::chrono::seconds(20)});
        for (std::size_t at; (at = r.out.find("\r\n")) != std::string::npos;) r.out.replace(at, 2, "\n");
        EXPECT_EQ(r.exit_code, 1) << c.name;
        // This run does not go through emberwickOnTerminal, so the merged output is still in out.
        // Comparing all of it shows that neither usage nor anything else is printed.
        EXPECT_EQ(r.out, c.error) << c.name;
        EXPECT_FALSE(server.connected()) << c.name;
    }
}

TEST_F(Cli, TargetWithoutAtIsAConnectionError) {
    // Needs the terminal: the target parser accepts a word without "@", and the complaint comes
    // from the SSH client, which is called after checkTerminal.
    const auto r = emberwickOnTerminal({"ssh", "-p", std::to_string(server.port()), "127.0.0.1"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "SSH connection failed: invalid target \"127.0.0.1\" — expected user@host\n");
    EXPECT_FALSE(server.connected());
}

TEST_F(Cli, AHostOfTheSshConfigIsATargetUnlessTurnedOff) {
    std::filesystem::create_directories(home.path() + "/.ssh");
    // The key has to exist, because without any way to authenticate the login fails before it
    // dials, as NoAuthMethodNamesTheKeyFile shows.
    fixtures::run_ok({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", home.path() + "/monitor"});
    fixtures::write_file(
        home.path() + "/.ssh/config",
        "Host web1\n  HostName 127.0.0.1\n  Port " + std::to_string(server.port()) + "\n  IdentityFile ~/monitor\n");
    // Runs first, while the listener's queue is still empty, so the check for no connection cannot
    // be confused by the second run.
    const auto off = emberwickOnTerminal({"ssh", "--no-ssh-config", "web1"});
    EXPECT_EQ(off.exit_code, 1);
    EXPECT_EQ(off.err, "SSH connection failed: invalid target \"web1\" — expected user@host\n");
    EXPECT_FALSE(server.connected());
    // The listener never greets: reaching it is what shows that the configuration was used.
    const auto on = emberwickOnTerminal({"ssh", "web1"});
    EXPECT_EQ(on.exit_code, 1);
    EXPECT_THAT(on.err, HasSubstr("SSH connection failed: dial 127.0.0.1:" + std::to_string(server.port())));
    EXPECT_TRUE(server.connected());
}

TEST_F(Cli, NoAuthMethodNamesTheKeyFile) {
    // Flags before or after the target are read alike.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"ssh", "-i", "/nonexistent/key", "-p", std::to_string(server.port()), "u@127.0.0.1"},
             {"ssh", "u@127.0.0.1", "-p", std::to_string(server.port()), "--key", "/nonexistent/key"}}) {
        // With no agent and no key file the login ends before it dials, so the listener stays
        // untouched although the target names it.
        const auto r = emberwickOnTerminal(args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(
            r.err,
            "SSH connection failed: auth setup failed: no SSH auth method available — no agent (SSH_AUTH_SOCK) and "
            "no key files found in [/nonexistent/key]\n");
        EXPECT_FALSE(server.connected());
    }
}

TEST_F(Cli, SeveralTargetsThatAllFailNameEachServer) {
    const std::string port = std::to_string(server.port());
    // The second target takes from -p the same port that the first one spells out. Adding the port
    // therefore leaves the two names equal, and both fall back to their whole words.
    const auto r = emberwickOnTerminal(
        {"ssh", "-i", "/nonexistent/key", "u@127.0.0.1:" + port, "v@127.0.0.1=/srv/other.log", "-p", port});
    EXPECT_EQ(r.exit_code, 1);
    // A single target gets no name in front of its error; with several, each has its own line. The
    // logins run at once, but their results are collected in the order of the command line, so the
    // expected text is fixed.
    const std::string why =
        ": SSH connection failed: auth setup failed: no SSH auth method available — no agent (SSH_AUTH_SOCK) and no "
        "key files found in [/nonexistent/key]\n";
    // The same host twice: told apart by the whole target, since the ports are the same too.
    EXPECT_EQ(r.err, "u@127.0.0.1:" + port + why + "v@127.0.0.1=/srv/other.log" + why);
}

TEST_F(Cli, ErrorTextReachesTheTerminalSanitised) {
    // The key path holds a complete escape sequence that would set the title of a terminal. It
    // comes back in the error with ESC written as ^[ and BEL as ^G, and the raw bytes must not
    // appear anywhere in the output.
    const auto r = emberwickOnTerminal(
        {"ssh", "-i", "/nonexistent/\x1b]0;owned\x07key", "-p", std::to_string(server.port()), "u@127.0.0.1"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_THAT(r.err, HasSubstr("no key files found in [/nonexistent/^[]0;owned^Gkey]\n"));
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
    EXPECT_EQ(r.err.find('\x07'), std::string::npos);
}

}  // namespace
