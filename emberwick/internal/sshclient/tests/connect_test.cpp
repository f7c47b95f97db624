// Connecting and logging in against a real sshd: the ways to authenticate, the host-key check
// and the settings that must not come from the user's ssh configuration.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <stop_token>
#include <thread>
#include <vector>

#include "emberwick/internal/sshclient/auth.hpp"
#include "emberwick/internal/sshclient/client.hpp"
#include "emberwick/internal/sshclient/handshake.hpp"
#include "emberwick/internal/sshclient/tests/client_env.hpp"
#include "tests/support/process.hpp"
#include "tests/support/process_table.hpp"
#include "tests/support/ssh_server.hpp"

namespace emberwick::sshclient {
namespace {

using fixtures::ScopedEnv;
using tests::connectTo;
using namespace std::chrono_literals;

// Asks the server itself with `id -un`, so the answer is the account the login really ended in. A
// failed command is recorded here without stopping, and the output is still returned, so the
// caller's comparison fails as well.
std::string whoAmI(Client& client) {
    auto run = client.RunCommand("id -un");
    EXPECT_TRUE(run.status) << run.status.error().one_line();
    return run.output;
}

// `id -un` ends its line with a newline and whoAmI returns the output unstripped, so the expected
// name needs one too.
std::string expectedUser(const fixtures::SshServer& server) { return server.user() + "\n"; }

// Connects with the environment of the server's client and returns the error on one line. An
// unexpected login adds a failure and gives "", so a caller that compares or searches the text
// fails too instead of reading an error that is not there. An empty keyPath means the default key
// files.
std::string dialError(const fixtures::SshServer& server, const std::string& keyPath = "") {
    ScopedEnv env(server.client_env());
    auto client = Connect(server.target(), server.port(), keyPath);
    EXPECT_FALSE(client) << "connected although it should not";
    return client ? std::string() : client.error().one_line();
}

TEST(Connect, WithAgentOnly) {
    fixtures::SshServer server({.with_agent = true, .key_in_home = false});
    auto client = connectTo(server);
    ASSERT_TRUE(client);
    EXPECT_EQ(whoAmI(*client), expectedUser(server));
    // The agent's method comes first and needs no key file.
    ScopedEnv env(server.client_env());
    // buildAuthMethods looks at HOME and SSH_AUTH_SOCK of this process, so env must still be alive
    // here.
    auto methods = buildAuthMethods({});
    ASSERT_TRUE(methods);
    // Stops the test on a wrong size, because front() of an empty vector is undefined behaviour.
    ASSERT_EQ(methods->methods.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<AgentMethod>(methods->methods.front()));
}

TEST(Connect, WithDefaultKeyFileOnly) {
    fixtures::SshServer server;
    auto client = connectTo(server);
    ASSERT_TRUE(client);
    EXPECT_EQ(whoAmI(*client), expectedUser(server));
}

TEST(Connect, WithExplicitKeyPath) {
    fixtures::SshServer server({.key_in_home = false});
    // The same server first refuses a client without a key path, so the login below can succeed
    // through the given path alone.
    EXPECT_NE(dialError(server), "") << "no key in ~/.ssh, so the default candidates must fail";
    auto client = connectTo(server, server.key_path());
    ASSERT_TRUE(client);
    EXPECT_EQ(whoAmI(*client), expectedUser(server));
}

TEST(Connect, SkipsEncryptedKeyAndUsesPlainRsaWithoutPrompting) {
    fixtures::SshServer server({.key_in_home = false});
    const std::string ssh = server.ssh_dir();
    fixtures::run_ok({"ssh-keygen", "-q", "-t", "ed25519", "-N", "secret-pass", "-f", ssh + "/id_ed25519"});
    // An encrypted PEM key is the kind OpenSSL would ask a passphrase for on the terminal.
    fixtures::run_ok({"ssh-keygen", "-q", "-t", "ecdsa", "-m", "PEM", "-N", "secret-pass", "-f", ssh + "/id_ecdsa"});
    fixtures::run_ok({"ssh-keygen", "-q", "-t", "rsa", "-b", "2048", "-N", "", "-f", ssh + "/id_rsa"});
    // All three keys are authorized, so the server would take any of them; that the two encrypted
    // ones are not used is then the client's own choice.
    server.authorize(fixtures::read_file(ssh + "/id_ed25519.pub"));
    server.authorize(fixtures::read_file(ssh + "/id_ecdsa.pub"));
    server.authorize(fixtures::read_file(ssh + "/id_rsa.pub"));

    ScopedEnv env(server.client_env());
    auto methods = buildAuthMethods({});
    ASSERT_TRUE(methods) << methods.error().one_line();
    // One method, not three: the encrypted keys drop out while the list is built, instead of being
    // offered and failing during the login.
    ASSERT_EQ(methods->methods.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<KeyMethod>(methods->methods.front()));
    EXPECT_EQ(std::get<KeyMethod>(methods->methods.front()).path, ssh + "/id_rsa");

    // stdin is a test runner pipe, not a terminal; a prompt would hang or fail the run.
    auto client = Connect(server.target(), server.port(), "");
    ASSERT_TRUE(client) << client.error().one_line();
    // Connect's result holds a pointer to the client, so it takes one * for the result and a
    // second for the pointer; what connectTo returns needs one less.
    EXPECT_EQ(whoAmI(**client), expectedUser(server));
}

TEST(Connect, KeyFilesOpenSshWouldRefuseAreRefusedWithItsReason) {
    fixtures::SshServer server({.key_in_home = false});
    const std::string ssh = server.ssh_dir();
    fixtures::run_ok({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", ssh + "/open_key"});
    // The server accepts this key, so its file mode is all that stands in the way of a login; the
    // end of the test relies on that.
    server.authorize(fixtures::read_file(ssh + "/open_key.pub"));
    // ssh-keygen writes private keys with mode 0600, so the mode has to be opened up afterwards.
    chmod((ssh + "/open_key").c_str(), 0644);
    fixtures::run_ok({"ssh-keygen", "-q", "-t", "ed25519", "-N", "secret-pass", "-f", ssh + "/locked_key"});
    // With mode 0600 the FIFO cannot be refused for its permissions; the error has to come from
    // the file's type.
    ASSERT_EQ(mkfifo((ssh + "/fifo_key").c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string keyPath;
        std::string error;
    };
    for (const auto& c : {
             Case{"readable by others", ssh + "/open_key",
                  "auth setup failed: permissions 0644 for " + ssh + "/open_key are too open"},
             Case{"encrypted", ssh + "/locked_key",
                  "auth setup failed: key file " + ssh + "/locked_key is encrypted: add it to the agent with ssh-add"},
             // Opening a FIFO for reading would wait for a writer forever.
             Case{"FIFO", ssh + "/fifo_key", "auth setup failed: " + ssh + "/fifo_key: a FIFO, not a regular file"},
         }) {
        EXPECT_EQ(dialError(server, c.keyPath), c.error) << c.name;
    }

    // A default key that is too open is not used either, and the reason is told.
    std::filesystem::rename(ssh + "/open_key", ssh + "/id_ed25519");
    // A rename keeps the mode, so the key is still 0644 under its default name. No path is passed
    // now, which sends the client through the default files.
    EXPECT_EQ(dialError(server), "auth setup failed: permissions 0644 for " + ssh + "/id_ed25519 are too open");
    // Nothing but the mode changes before the next login, so its success shows that the mode was
    // the sole obstacle.
    chmod((ssh + "/id_ed25519").c_str(), 0600);
    auto client = connectTo(server);
    ASSERT_TRUE(client);
    EXPECT_EQ(whoAmI(*client), expectedUser(server));
}

TEST(Connect, AnAgentThatNeverAnswersIsGivenUpAndTheKeyFilesAreTried) {
    fixtures::SshServer server;
    fixtures::TempDir dir("hungagent");
    // Accepts connections (the backlog does) but never reads or answers.
    const std::string socketPath = dir / "agent.sock";
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The struct starts zeroed and at most size - 1 bytes are copied, so the path stays
    // zero-terminated.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Nobody takes connections off this queue, so it must have room for those of both Connect
    // calls below.
    ASSERT_EQ(listen(listener, 8), 0);

    // HOME is the server's home with its usable key, while the agent socket is the silent one;
    // server.client_env() is not used because the agent must be this test's own.
    ScopedEnv env({{"HOME", server.home()}, {"SSH_AUTH_SOCK", socketPath}});
    auto client = Connect(server.target(), server.port(), "");
    ASSERT_TRUE(client) << client.error().one_line();
    EXPECT_EQ(whoAmI(**client), expectedUser(server));

    // Without a key file the agent's silence is the reason given.
    auto refused = Connect(server.target(), server.port(), "/nonexistent/key");
    ASSERT_FALSE(refused);
    // The explicit path takes the place of the default files; otherwise the key in HOME would log
    // in as it did above. The missing file leaves no method at all, and the agent's time-out is
    // reported rather than the list of candidates.
    EXPECT_EQ(refused.error().one_line(), "auth setup failed: agent " + socketPath + " did not answer within 5 s");
    close(listener);
}

TEST(Connect, AnAgentFullOfRejectedKeysEndsWithTheServersRefusal) {
    fixtures::SshServer server({.with_agent = true, .key_in_home = false});
    fixtures::TempDir strangers("strangers");
    const fixtures::RunOptions agentEnv{.env = {{"SSH_AUTH_SOCK", server.agent_socket()}}};
    // Empties the agent first, so that the key the server accepts is gone and just the strangers'
    // keys are offered.
    fixtures::run_ok({"ssh-add", "-D"}, agentEnv);
    // Eight keys are more than the six tries sshd allows by default, so the server hangs up before
    // the client has offered them all.
    for (int i = 0; i < 8; ++i) {
        const std::string key = strangers / ("k" + std::to_string(i));
        fixtures::run_ok({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key});
        fixtures::run_ok({"ssh-add", "-q", key}, agentEnv);
    }
    const auto error = dialError(server);
    // sshd drops the login after MaxAuthTries; libssh notices only when its reply time-out ends
    // the wait, which without one lasted forever.
    EXPECT_NE(error.find("unable to authenticate"), std::string::npos) << error;
    // The server's own parting message has to reach the user, since it tells of too many keys
    // rather than of one wrong key.
    EXPECT_NE(error.find("Too many authentication failures"), std::string::npos) << error;
}

TEST(Connect, NoAgentAndNoKeysNamesTheCandidates) {
    fixtures::TempDir home("emptyhome");
    struct Case {
        std::string agentSocket;
        std::string keyPath;
        std::string candidates;
    };
    // A path in a fresh directory where no socket exists: an agent that cannot be reached must end
    // in the same message as no agent at all.
    const std::string dead = home / "nobody-listens.sock";
    // The first two cases list the default files in the order they are tried. In the third the
    // explicit path is the single candidate, and it is printed as it was given, with "~" not
    // expanded and the space kept.
    for (const auto& c : {
             Case{"", "",
                  "[" + home.path() + "/.ssh/id_ed25519 " + home.path() + "/.ssh/id_ecdsa " + home.path() +
                      "/.ssh/id_rsa]"},
             Case{dead, "",
                  "[" + home.path() + "/.ssh/id_ed25519 " + home.path() + "/.ssh/id_ecdsa " + home.path() +
                      "/.ssh/id_rsa]"},
             Case{"", "~/missing key", "[~/missing key]"},
         }) {
        ScopedEnv env({{"HOME", home.path()}, {"SSH_AUTH_SOCK", c.agentSocket}});
        // Nothing needs to listen on port 1: without an auth method the call ends before it dials,
        // which the missing "dial" in the message confirms.
        auto client = Connect("someone@127.0.0.1", 1, c.keyPath);
        ASSERT_FALSE(client);
        EXPECT_EQ(client.error().one_line(),
                  "auth setup failed: no SSH auth method available \u2014 no agent (SSH_AUTH_SOCK) and no key files "
                  "found in " +
                      c.candidates);
        // one_line() joins the error with its causes, while message() gives the outermost text
        // alone. Both are checked so that the detail stays in a cause and is not folded into the
        // message.
        ASSERT_NE(client.error().cause(), nullptr);
        EXPECT_EQ(client.error().message(), "auth setup failed");
    }
}

TEST(Connect, WithoutHomeTheCandidatesAreRelative) {
    ScopedEnv env({{"HOME", ""}, {"SSH_AUTH_SOCK", ""}});
    auto methods = buildAuthMethods({});
    ASSERT_FALSE(methods);
    // The paths must start with ".ssh", not "/.ssh", which would point at the root directory.
    // message() is enough here because "auth setup failed" is put around this error further up, by
    // Connect.
    EXPECT_NE(methods.error().message().find("[.ssh/id_ed25519 .ssh/id_ecdsa .ssh/id_rsa]"), std::string::npos)
        << methods.error().message();
}

TEST(Connect, UnknownHostIsRefusedBeforeAnySession) {
    fixtures::SshServer server({.write_known_hosts = false});
    const auto error = dialError(server);
    // rfind with position 0 can match at the very start alone, so this is a prefix test: the
    // host-key refusal is reported as a dial error with address and port.
    EXPECT_EQ(error.rfind("dial 127.0.0.1:" + std::to_string(server.port()) + ": ", 0), 0u) << error;
    EXPECT_NE(error.find("unknown host"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(server.ssh_dir() + "/known_hosts")) << "nothing may be written";
}

TEST(Connect, ChangedHostKeyIsRefusedAndTellsSo) {
    fixtures::SshServer server;
    fixtures::TempDir other("otherkey");
    fixtures::run_ok({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", other / "k"});
    std::string otherKey = fixtures::read_file(other / "k.pub");
    // A .pub file holds type, key and comment, separated by spaces; cutting at the last space
    // drops the comment and the final newline and leaves the two fields a known_hosts line needs.
    otherKey = otherKey.substr(0, otherKey.rfind(' '));
    // known_hosts writes a host on a port other than 22 as [host]:port; without the brackets the
    // entry would not match and the host would count as unknown.
    const std::string hostPort = "[127.0.0.1]:" + std::to_string(server.port());
    const std::string knownHosts = server.ssh_dir() + "/known_hosts";
    // The unparsable first line must not turn "changed" into "unknown".
    const std::string content = "this line is not a known_hosts entry\n" + hostPort + " " + otherKey + "\n";
    // Replaces the whole file, so the server's true key is no longer listed and the wrong one is
    // all that is known for this host and port.
    fixtures::write_file(knownHosts, content);

    const auto error = dialError(server);
    EXPECT_NE(error.find("changed"), std::string::npos) << error;
    // The two refusals must stay distinct: an unknown host may simply be new, whereas a changed
    // key can mean that another machine is answering.
    EXPECT_EQ(error.find("unknown host"), std::string::npos) << error;
    EXPECT_EQ(fixtures::read_file(knownHosts), content) << "nothing may be written";
}

TEST(Connect, HashedKnownHostsEntryIsAccepted) {
    fixtures::SshServer server;
    const std::string knownHosts = server.ssh_dir() + "/known_hosts";
    fixtures::run_ok({"ssh-keygen", "-q", "-H", "-f", knownHosts});
    // Hashed entries begin with "|1|". Without this check the test would also pass on a file that
    // had stayed in plain text.
    ASSERT_EQ(fixtures::read_file(knownHosts).rfind("|1|", 0), 0u) << fixtures::read_file(knownHosts);
    auto client = connectTo(server);
    ASSERT_TRUE(client);
    EXPECT_EQ(whoAmI(*client), expectedUser(server));
}

TEST(Connect, IgnoresTheUsersSshConfig) {
    fixtures::SshServer server;
    // Followed, each of these lines would break the login or send it elsewhere.
    fixtures::write_file(server.ssh_dir() + "/config",
                         "Host *\n"
                         "  HostName 192.0.2.1\n"
                         "  Port 1\n"
                         "  User nobody-at-all\n"
                         "  IdentityFile /nonexistent/key\n"
                         "  KexAlgorithms diffie-hellman-group1-sha1\n"
                         "  UserKnownHostsFile /dev/null\n");
    auto client = connectTo(server);
    ASSERT_TRUE(client);
    EXPECT_EQ(whoAmI(*client), expectedUser(server));
}

// Host web1 of ~/.ssh/config gives the address, the port, the user and the key: the key is
// not one of the default files, so only the configuration can lead to it.
TEST(Connect, AHostAliasOfTheSshConfigConnectsAndTheCommandLineWins) {
    fixtures::SshServer server({.key_in_home = false});
    fixtures::write_file(server.ssh_dir() + "/config",
                         "Host web1\n  HostName 127.0.0.1\n  Port " + std::to_string(server.port()) + "\n  User " +
                             server.user() + "\n  IdentityFile " + server.key_path() +
                             "\nHost web2\n  HostName 127.0.0.1\n  Port 1\n  IdentityFile " + server.key_path() + "\n");
    ScopedEnv env(server.client_env());
    auto client = Connect(ConnectRequest{.target = "web1"});
    ASSERT_TRUE(client) << client.error().one_line();
    EXPECT_EQ(whoAmI(**client), expectedUser(server));
    EXPECT_EQ((*client)->Host(), "web1");

    // -p and user@ of the command line win over Port 1 and the local user.
    auto overridden = Connect(ConnectRequest{.target = server.user() + "@web2", .port = server.port()});
    // The sources are mixed for this login: address and key come from web2's block, user and port
    // from the request. Port 1 or a missing key would each have made it fail.
    ASSERT_TRUE(overridden) << overridden.error().one_line();
    EXPECT_EQ(whoAmI(**overridden), expectedUser(server));

    // useSshConfig is on unless switched off. Without the file "web1" is a bare word with no user,
    // so it is rejected as a target instead of being looked up.
    auto ignored = Connect(ConnectRequest{.target = "web1", .useSshConfig = false});
    ASSERT_FALSE(ignored);
    EXPECT_EQ(ignored.error().one_line(), "invalid target \"web1\" \u2014 expected user@host");
}

// The ssh relays this test process started and has not reaped yet.
std::vector<int> ownRelays() {
    std::vector<int> relays;
    // A relay is a direct child of this process whose command name is exactly "ssh"; the exact
    // match keeps sshd processes out of the count.
    for (const auto& [pid, info] : fixtures::process_table()) {
        if (info.ppid == getpid() && info.comm == "ssh") relays.push_back(pid);
    }
    return relays;
}

// The target is reached through the jump host of its ProxyJump: the link needs the jump (it
// goes down with it and comes back with it), the relay goes with the client, and a jump that
// cannot be reached is named in the error.
TEST(Connect, AHostBehindProxyJumpIsReachedThroughTheJumpHost) {
    fixtures::SshServer jump;
    fixtures::SshServer target;
    // The client works with jump's home and key for the whole test, so the target has to admit
    // that same client for the second login.
    target.admit_client_of(jump);
    const std::string hop = jump.user() + "@127.0.0.1:" + std::to_string(jump.port());
    // A port on which nothing listens, so that the hop "broken" uses refuses the connection at
    // once.
    const std::string closedHop = jump.user() + "@127.0.0.1:" + std::to_string(fixtures::free_port());
    // OpenSSH reads the hop's key and known_hosts from this file, not from $HOME.
    fixtures::write_file(jump.ssh_dir() + "/config", "Host target\n  HostName 127.0.0.1\n  Port " +
                                                         std::to_string(target.port()) + "\n  ProxyJump " + hop +
                                                         "\nHost broken\n  HostName 127.0.0.1\n  Port " +
                                                         std::to_string(target.port()) + "\n  ProxyJump " + closedHop +
                                                         "\nHost 127.0.0.1\n  IdentityFile " + jump.key_path() +
                                                         "\n  UserKnownHostsFile " + jump.ssh_dir() + "/known_hosts\n");
    ScopedEnv env(jump.client_env());
    {
        auto client = Connect(ConnectRequest{.target = "target"});
        ASSERT_TRUE(client) << client.error().one_line();
        EXPECT_EQ(whoAmI(**client), expectedUser(target));
        EXPECT_EQ(ownRelays().size(), 1u);

        // The target's sshd keeps running, so the link can leave Online here just because its
        // traffic goes through the jump host.
        jump.kill_all();
        EXPECT_TRUE(
            fixtures::wait_until([&] { return (*client)->LinkStatus().state != LinkHealth::State::Online; }, 20s))
            << "the link did not need the jump host";
        // Connect is not called again: the existing client has to find its way back through the
        // restarted jump host by itself.
        jump.start();
        EXPECT_TRUE(
            fixtures::wait_until([&] { return (*client)->LinkStatus().state == LinkHealth::State::Online; }, 30s))
            << (*client)->LinkStatus().reason;
        EXPECT_EQ(whoAmI(**client), expectedUser(target));
        // Every attempt while the jump host was down may have started a relay of its own; after
        // the recovery one must remain, the one that carries the link.
        EXPECT_EQ(ownRelays().size(), 1u) << "the relays of earlier attempts were left behind";
        (*client)->Close();
    }
    // Checked after the block, when the client has been closed and destroyed.
    EXPECT_TRUE(ownRelays().empty()) << "the relay outlived the client";

    auto broken = Connect(ConnectRequest{.target = "broken"});
    ASSERT_FALSE(broken);
    const std::string error = broken.error().one_line();
    // The configuration names two addresses, the hop's and the target's, so the message has to say
    // which of them failed; the next check wants the reason as well.
    EXPECT_NE(error.find("ProxyJump " + closedHop), std::string::npos) << error;
    EXPECT_NE(error.find("Connection refused"), std::string::npos) << error;
    // A failed connect yields no client that could clean up later, so its relay must already be
    // gone and reaped.
    EXPECT_TRUE(ownRelays().empty());
}

TEST(Connect, PortBelongsToTheAddressNotToTheHost) {
    fixtures::SshServer server;
    auto client = connectTo(server);
    ASSERT_TRUE(client);
    // The port was passed to the connection but is not part of Host(); it shows up in the dial
    // error below.
    EXPECT_EQ(client->Host(), "127.0.0.1");

    ScopedEnv env(server.client_env());
    const int closedPort = fixtures::free_port();
    auto refused = Connect(server.target(), closedPort, "");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().one_line(), "dial 127.0.0.1:" + std::to_string(closedPort) + ": Connection refused");
}

TEST(Connect, TargetMustHoldAnAt) {
    ScopedEnv env(std::map<std::string, std::string>{{"SSH_AUTH_SOCK", ""}});
    // This form of Connect takes no alias: a name without "@" is an error at once, unlike "web1"
    // in a ConnectRequest.
    auto client = Connect("admin-host", 22, "");
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error().one_line(), "invalid target \"admin-host\" \u2014 expected user@host");
}

// A tarpit: accepts and then sends one byte a second of a banner line that never ends. The
// login's deadline ends it even before libssh's own wait (10 s) would; a short budget keeps the
// test quick.
TEST(Connect, TheLoginEndsAtItsDeadlineWhateverTheServerDoes) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    // The port stays zero, so bind lets the kernel pick a free one; getsockname below reads it
    // back for openSession.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    // The thread blocks in accept until openSession connects. After that it looks at the stop
    // request once a second, and it also ends when a send fails because the client has gone.
    std::jthread tarpit([listener](std::stop_token stop) {
        const int peer = accept(listener, nullptr, nullptr);
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; a SIGPIPE would
        // kill the whole test process.
        while (peer >= 0 && !stop.stop_requested() && send(peer, "x", 1, MSG_NOSIGNAL) == 1)
            std::this_thread::sleep_for(std::chrono::seconds(1));
        if (peer >= 0) close(peer);
    });
    fixtures::TempDir sshDir("ssh");
    silenceLibsshLogging();
    // Calls openSession directly to hand it a budget of 2 s. The user and the empty auth do not
    // matter, because the server's banner is never completed and the login cannot get as far as
    // authentication.
    const auto session = openSession({.user = "nobody",
                                      .host = "127.0.0.1",
                                      .port = ntohs(address.sin_port),
                                      .auth = {},
                                      .sshDir = sshDir.path(),
                                      .loginBudget = std::chrono::seconds(2)});
    tarpit.request_stop();
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error().error.message(), "the login did not finish within 2 s")
        << session.error().error.one_line();
    // The thread has to be finished before the listener is closed: a closed descriptor number can
    // be given out again while the thread still holds it.
    tarpit.join();
    close(listener);
}

TEST(Connect, AllKeysRejectedIsADialError) {
    fixtures::SshServer server({.key_in_home = false});
    fixtures::TempDir other("stranger");
    fixtures::run_ok({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", other / "k"});
    // The key file itself is in order, so preparing the login succeeds and the refusal comes from
    // the server. That is why the error starts with "dial" and not with "auth setup failed".
    const auto error = dialError(server, other / "k");
    EXPECT_EQ(error.rfind("dial 127.0.0.1:" + std::to_string(server.port()) + ": ", 0), 0u) << error;
}

// Counts the entries of /proc/self/fd. The descriptor of the directory being read is counted too,
// but it is in both the earlier and the later number, so comparing them stays exact. Counting uses
// the iterator up, hence a new one for each call.
std::size_t openFileDescriptors() {
    const std::filesystem::directory_iterator fds("/proc/self/fd");
    return static_cast<std::size_t>(std::distance(begin(fds), end(fds)));
}

TEST(Connect, CloseEndsEverySessionAndLaterCallsFail) {
    fixtures::SshServer server;
    // Taken after the server has started, so that descriptors the fixture holds are not mistaken
    // for leaks.
    const auto fdsBefore = openFileDescriptors();
    // Each round makes one login that is closed and one dial that is refused. A descriptor lost
    // per round would show as three too many at the end.
    for (int i = 0; i < 3; ++i) {
        auto client = connectTo(server);
        ASSERT_TRUE(client);
        client->Close();
        ScopedEnv env(server.client_env());
        // A failed dial returns no client to close, so Connect has to release its socket itself.
        EXPECT_FALSE(Connect(server.target(), fixtures::free_port(), ""));
    }
    EXPECT_EQ(openFileDescriptors(), fdsBefore) << "a connection left a socket or eventfd open";

    auto client = connectTo(server);
    ASSERT_TRUE(client);
    client->Close();
    // The second call must do no harm: closing twice is allowed.
    client->Close();
    // After Close a command must come back with a failed status and no output, rather than wait or
    // open the connection again.
    auto run = client->RunCommand("echo hi");
    EXPECT_FALSE(run.status);
    EXPECT_EQ(run.output, "");
}

}  // namespace
}  // namespace emberwick::sshclient
