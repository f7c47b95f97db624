/*
 * Runs the SSH, Caddy, restic, read-only mount and tmux helpers against the real programs, so a
 * broken helper or machine set-up shows here rather than in the tests built on them. Each test
 * makes its own fixture as a local object and shares nothing with the others. ASSERT guards
 * results that later lines depend on.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/caddy_server.hpp"
#include "tests/support/read_only_mount.hpp"
#include "tests/support/restic_repo.hpp"
#include "tests/support/ssh_server.hpp"
#include "tests/support/tmux_screen.hpp"

namespace fixtures {
namespace {

TEST(Fixtures, SshServerPresentsItsHostKeyAndAcceptsTheClientKey) {
    SshServer server({.with_agent = true});
    const auto scan = run_ok({"ssh-keyscan", "-t", "ed25519", "-p", std::to_string(server.port()), "127.0.0.1"});
    EXPECT_NE(scan.find(server.host_public_key()), std::string::npos) << scan;

    const auto r = server.ssh("echo hello-from-sshd");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "hello-from-sshd\n");

    // ssh-add -l exits non-zero when the agent holds no key, so run_ok already throws then; the
    // search below checks that the right key is loaded.
    const auto listed = run_ok({"ssh-add", "-l"}, {.env = {{"SSH_AUTH_SOCK", server.agent_socket()}}});
    EXPECT_NE(listed.find("fixture-client"), std::string::npos) << listed;
}

TEST(Fixtures, CaddyWritesOneJsonLinePerRequest) {
    CaddyServer caddy;
    EXPECT_EQ(caddy.get("alpha.test", "/"), 200);
    EXPECT_EQ(caddy.get("beta.test", "/old"), 301);
    EXPECT_EQ(caddy.get("gamma.test", "/missing"), 404);
    EXPECT_EQ(caddy.get("alpha.test", "/boom"), 500);
    EXPECT_EQ(caddy.get("alpha.test", "/static.txt"), 200);
    ASSERT_TRUE(caddy.wait_for_lines(5));
    const auto lines = caddy.lines();
    // wait_for_lines also passes with more than five lines. The exact count shows one line per
    // request and makes the indexes below valid.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].front(), '{');
    EXPECT_NE(lines[0].find("\"host\":\"alpha.test\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("\"status\":301"), std::string::npos) << lines[1];
    EXPECT_NE(lines[3].find("\"status\":500"), std::string::npos) << lines[3];
    EXPECT_NE(lines[4].find("\"size\":1000"), std::string::npos) << lines[4];
}

TEST(Fixtures, ResticRepoListsItsSnapshots) {
    ResticRepo repo;
    ASSERT_EQ(repo.snapshot_ids().size(), 3u);
    const auto r = repo.restic({"snapshots", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (const auto& id : repo.snapshot_ids()) EXPECT_NE(r.out.find(id), std::string::npos) << id;
    EXPECT_NE(r.out.find("\"hostname\":\"beta\""), std::string::npos);
    EXPECT_NE(r.out.find("\"weekly\""), std::string::npos);
    EXPECT_NE(read_file(repo.env_file()).find("RESTIC_REPOSITORY=" + repo.repository()), std::string::npos);
}

TEST(Fixtures, ReadOnlyPrefixKeepsEvenRootFromWriting) {
    TempDir dir("ro");
    const auto prefix = read_only_prefix(dir.path());
    if (const auto* why = std::get_if<std::string>(&prefix)) GTEST_SKIP() << *why;
    auto inside = std::get<std::vector<std::string>>(prefix);
    // After the script, "sh" becomes $0 and the directory becomes $1, so the path needs no quoting
    // inside the script.
    inside.insert(inside.end(), {"sh", "-c", "echo x > \"$1\"/file", "sh", dir.path()});
    const auto refused = run(inside);
    EXPECT_NE(refused.exit_code, 0);
    // The message tells a read-only refusal from another failure, such as a missing program.
    EXPECT_NE(refused.err.find("Read-only file system"), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "file"));
    // write_file throws when it cannot open the file, so this fails the test if the mount leaked
    // out of the child's namespace.
    write_file(dir / "file", "outside the prefix it is writable\n");
}

TEST(Fixtures, TmuxCapturesAPrintedLineAndTheExitStatus) {
    // The read keeps the program alive until Enter arrives, so the exit status can be checked as
    // absent first.
    TmuxScreen screen("printf 'fixture line\\n'; read x; exit 3", 40, 10);
    ASSERT_TRUE(screen.wait_for("fixture line").has_value()) << screen.capture();
    EXPECT_FALSE(screen.exit_status().has_value());
    screen.send_keys({"Enter"});
    EXPECT_EQ(screen.wait_exit(), 3) << screen.capture();
    EXPECT_NE(screen.capture().find("fixture line"), std::string::npos) << "the pane keeps the last screen";
}

TEST(Fixtures, TmuxResizeReachesTheProgram) {
    // stty prints rows before columns, so 40 by 10 shows as "10 40". The shell runs the trap only
    // between commands, hence the short sleeps.
    TmuxScreen screen("trap 'stty size' WINCH; stty size; while :; do sleep 0.05; done", 40, 10);
    ASSERT_TRUE(screen.wait_for("10 40").has_value()) << screen.capture();
    screen.resize(60, 12);
    EXPECT_TRUE(screen.wait_for("12 60").has_value()) << screen.capture();
}

}  // namespace
}  // namespace fixtures
