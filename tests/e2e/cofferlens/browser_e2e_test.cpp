// The built cofferlens binary in tmux against a real restic repository.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/version.hpp"
#include "tests/support/process.hpp"
#include "tests/support/read_only_mount.hpp"
#include "tests/support/restic_repo.hpp"
#include "tests/support/tmux_screen.hpp"

namespace {

using namespace std::chrono_literals;
using fixtures::ResticRepo;
using fixtures::TempDir;
using fixtures::TmuxScreen;

std::string binary() { return std::string(std::getenv("PROJECT_BINARY_DIR")) + "/bin/cofferlens"; }

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// One restic repository shared by the tests of this file: making it takes a few seconds.
class Browser : public ::testing::Test {
protected:
    static void SetUpTestSuite() { repo_ = new ResticRepo(); }
    static void TearDownTestSuite() {
        delete repo_;
        repo_ = nullptr;
    }
    static const ResticRepo& repo() { return *repo_; }
    static std::string short_id(std::size_t i) { return repo().snapshot_ids().at(i).substr(0, 8); }

    TempDir home{"home"};

    // The shell stays a moment after cofferlens ends and prints its status, so the terminal is
    // inspected while the pane is still alive (tmux reports a dead pane's cursor unreliably).
    std::unique_ptr<TmuxScreen> start(const std::string& args, int width = 100, int height = 30,
                                      const std::string& prefix = "") {
        return std::make_unique<TmuxScreen>(
            prefix + binary() + " " + args + "; s=$?; echo cofferlens-exit=$s; sleep 5; exit $s", width, height,
            std::map<std::string, std::string>{{"HOME", home.path()}});
    }

    static void expect_screen(const TmuxScreen& screen, const std::string& regex) {
        EXPECT_TRUE(screen.wait_for(regex)) << "no match for " << regex << " in\n" << screen.capture();
    }

    // cofferlens has ended with status 0 and left the normal screen with a visible cursor.
    static void expect_quit_cleanly(const TmuxScreen& screen) {
        expect_screen(screen, "cofferlens-exit=0");
        EXPECT_FALSE(screen.alternate_on());
        EXPECT_TRUE(screen.cursor_visible());
    }

private:
    static ResticRepo* repo_;
};

ResticRepo* Browser::repo_ = nullptr;

TEST_F(Browser, StartsOnTheNewestSnapshotAndNavigates) {
    auto screen = start("--env-dir " + quoted(repo().env_dir()));
    expect_screen(*screen, "Snapshots \\(3\\)");
    expect_screen(*screen, "Files — " + short_id(2));
    expect_screen(*screen, "Snapshot:   " + short_id(2));
    expect_screen(*screen, "Host:       alpha");
    expect_screen(*screen, "Env file:   .repo.env");
    expect_screen(*screen, "▸ docs/");
    EXPECT_EQ(screen->capture().find("Tags:"), std::string::npos);

    // The oldest snapshot is the last row; j moves there step by step.
    screen->send_keys({"j"});
    expect_screen(*screen, "Snapshot:   " + short_id(1));
    expect_screen(*screen, "Tags:       daily, weekly");
    expect_screen(*screen, "Host:       beta");
    expect_screen(*screen, "Files — " + short_id(1));
    screen->send_keys({"k"});
    expect_screen(*screen, "Snapshot:   " + short_id(2));

    // Tab to the file pane, open docs and close it again.
    screen->send_keys({"Tab", "Enter"});
    expect_screen(*screen, "▾ docs/");
    expect_screen(*screen, "  ▸ notes/");
    expect_screen(*screen, "    readme\\.txt  10 B");
    screen->send_keys({"j", "h"});  // on empty/: a collapsed dir goes to its parent row
    screen->send_keys({"h"});
    expect_screen(*screen, "▸ docs/");

    // The wheel moves the selection of the pane under the pointer, not the focused one's; a
    // click focuses the snapshot list and selects the row under it (SGR mouse reports).
    const auto mouse = [&](int button, int x, int y) {
        std::vector<std::string> keys{"-H", "1b", "5b", "3c"};
        for (const char c : std::to_string(button) + ";" + std::to_string(x) + ";" + std::to_string(y) + "M") {
            keys.push_back(fmt::format("{:02x}", c));
        }
        screen->send_keys(keys);
    };
    mouse(65, 10, 10);  // wheel down over Snapshots while Files has the focus
    expect_screen(*screen, "Snapshot:   " + short_id(1));
    mouse(64, 10, 10);
    expect_screen(*screen, "Snapshot:   " + short_id(2));
    mouse(0, 5, 4);  // the third row: the oldest snapshot
    expect_screen(*screen, "Snapshot:   " + short_id(0));
    screen->send_keys({"g"});  // the focus moved to Snapshots with the click
    expect_screen(*screen, "Snapshot:   " + short_id(2));

    screen->send_keys({"q"});
    expect_quit_cleanly(*screen);
}

TEST_F(Browser, RestoresOneFileIntoTheDefaultTarget) {
    auto screen = start("--env-dir " + quoted(repo().env_dir()));
    expect_screen(*screen, "▸ docs/");
    screen->send_keys({"Tab", "Enter", "j", "j", "j"});  // docs, empty, notes, readme.txt
    expect_screen(*screen, "readme\\.txt");
    screen->send_keys({"r"});
    expect_screen(*screen, "Restore to directory");
    expect_screen(*screen, "~/restic-restore-" + short_id(2));
    screen->send_keys({"Enter"});
    expect_screen(*screen, "Confirm restore");
    expect_screen(*screen, "Path:     /docs/readme\\.txt");
    const std::string target = home.path() + "/restic-restore-" + short_id(2);
    // The target as restic gets it, and the path the file will have under it.
    expect_screen(*screen, "Target:   " + target);
    expect_screen(*screen, "Restores: " + target + "/docs/readme\\.txt");
    EXPECT_EQ(screen->capture().find("overwritten"), std::string::npos);
    screen->send_keys({"y"});
    expect_screen(*screen, "restore finished: 1 file, 10 B in [0-9]+ s into " + target);
    EXPECT_EQ(fixtures::read_file(target + "/docs/readme.txt"), "readme v2\n");
    EXPECT_FALSE(std::filesystem::exists(target + "/glob[x].txt"));
    EXPECT_FALSE(std::filesystem::exists(target + "/docs/notes"));
    screen->send_keys({"q"});
    expect_quit_cleanly(*screen);
}

// Bracketed paste is on while the prompt is open: a pasted line break is no Enter and the `y`
// after it no answer, so nothing is restored. A long target scrolls to keep the cursor in view.
TEST_F(Browser, APasteInThePromptIsTextEvenWithALineBreakAndY) {
    auto screen = start("--env-dir " + quoted(repo().env_dir()), 80, 24);
    expect_screen(*screen, "▸ docs/");
    screen->send_keys({"r"});
    expect_screen(*screen, "Restore to directory");
    screen->send_keys({"C-u"});
    const std::string target = home.path() + "/pasted";
    screen->paste(target + "\ny\n");
    expect_screen(*screen, "│" + target + "y *│");
    EXPECT_EQ(screen->capture().find("Confirm restore"), std::string::npos) << screen->capture();

    // Longer than the prompt: its end and the cursor stay in view, "…" marks the hidden start.
    const std::string deep = "/" + std::string(70, 'd') + "/end-of-path";
    screen->paste(deep);
    expect_screen(*screen, "│…d+/end-of-path *│");
    screen->send_keys({"Home"});
    expect_screen(*screen, "│" + target.substr(0, 20));
    screen->send_keys({"Escape"});
    EXPECT_TRUE(
        fixtures::wait_until([&] { return screen->capture().find("Restore to directory") == std::string::npos; }, 10s))
        << screen->capture();
    EXPECT_FALSE(std::filesystem::exists(target)) << "a restore ran";
    EXPECT_FALSE(std::filesystem::exists(target + "y"));

    // Outside a prompt paste mode is off again: what is pasted is typed, and `q` quits.
    screen->paste("q");
    expect_quit_cleanly(*screen);
}

// restic's error of several lines in a pane: wrapped there, and all of it under `e`.
TEST_F(Browser, AnErrorOfSeveralLinesIsReadInFullWithE) {
    TempDir env_dir{"envs"};
    const std::string missing = home.path() + "/no-such-repository";
    fixtures::write_file(env_dir / ".env", "RESTIC_REPOSITORY=" + missing + "\nRESTIC_PASSWORD=x\n");
    auto screen = start("--env-dir " + quoted(env_dir.path()), 80, 24);
    expect_screen(*screen, "Snapshots — error");
    expect_screen(*screen, "│Is there a repository at  *│");
    expect_screen(*screen, "│e shows the error in full *│");
    screen->send_keys({"e"});
    expect_screen(*screen, "┌Error");
    expect_screen(*screen, "│Fatal: unable to open config file: stat *│");
    expect_screen(*screen, "│Is there a repository at the following location\\? *│");
    expect_screen(*screen, "│" + missing + " *│");
    screen->send_keys({"e"});
    expect_screen(*screen, "│e shows the error in full *│");  // hidden by the overlay until now
    screen->send_keys({"q"});
    expect_quit_cleanly(*screen);
}

// A restore into a regular file fails with a line of restic's per file: the status row shows
// the first line and where to read the rest; `e` scrolls to restic's last word.
TEST_F(Browser, AFailedRestoreShowsItsFirstLineAndEAllOfIt) {
    const std::string file = home.path() + "/a-file";
    fixtures::write_file(file, "not a directory\n");
    auto screen = start("--env-dir " + quoted(repo().env_dir()), 80, 24);
    expect_screen(*screen, "▸ docs/");
    screen->send_keys({"r"});
    expect_screen(*screen, "Restore to directory");
    screen->send_keys({"C-u"});
    screen->send_keys({"-l", file});
    screen->send_keys({"Enter"});
    expect_screen(*screen, "It exists already: existing files will be overwritten");
    screen->send_keys({"y"});
    expect_screen(*screen, "\nignoring error for .*  \\(e: full error\\)\n");
    EXPECT_EQ(screen->capture().find("^J"), std::string::npos) << screen->capture();
    screen->send_keys({"e"});
    expect_screen(*screen, "┌Error");
    expect_screen(*screen, "│ignoring error for /");
    screen->send_keys({"End"});
    expect_screen(*screen, "│Fatal: There were [0-9]+ errors *│");
    screen->send_keys({"Escape"});
    EXPECT_TRUE(fixtures::wait_until([&] { return screen->capture().find("┌Error") == std::string::npos; }, 10s))
        << screen->capture();
    screen->send_keys({"q"});
    expect_quit_cleanly(*screen);
}

// Two backups written with the offsets of Tokyo and New York: by the text the New York one
// (2024-04-30) is older, by the instant it is the newer. The list follows the instant and shows
// every time in the local zone (TZ), with host and tags where the pane is wide enough.
TEST_F(Browser, SnapshotsFromTwoTimeZonesAreOrderedByInstantAndShownInLocalTime) {
    TempDir dir{"zones"};
    fixtures::RunOptions options;
    options.env = {{"RESTIC_REPOSITORY", dir / "repo"}, {"RESTIC_PASSWORD", "pw"}, {"RESTIC_CACHE_DIR", dir / "cache"}};
    fixtures::run_ok({"restic", "init"}, options);
    fixtures::write_file(dir / "src.txt", "data\n");
    const auto backup = [&](const char* zone, const char* local_time, const char* host, const char* tag) {
        fixtures::RunOptions in_zone = options;
        in_zone.env["TZ"] = zone;
        fixtures::run_ok({"restic", "backup", "--time", local_time, "--host", host, "--tag", tag, dir / "src.txt"},
                         in_zone);
    };
    backup("Asia/Tokyo", "2024-05-01 09:00:00", "tokyo", "east");          // 00:00 UTC
    backup("America/New_York", "2024-04-30 21:30:00", "newyork", "west");  // 01:30 UTC
    const std::string listed = fixtures::run_ok({"restic", "snapshots", "--json"}, options);
    ASSERT_NE(listed.find("2024-04-30T21:30:00-04:00"), std::string::npos) << listed;
    ASSERT_NE(listed.find("2024-05-01T09:00:00+09:00"), std::string::npos) << listed;
    TempDir env_dir{"envs"};
    std::string env;
    for (const auto& [key, value] : options.env) env += key + "=" + value + "\n";
    fixtures::write_file(env_dir / ".zones.env", env);

    struct Case {
        const char* tz;
        int width;
        std::string newer, older;  // the two rows inside the pane, newest first
    };
    const Case cases[] = {
        {"UTC", 200, "2024-05-01 01:30:00  newyork  west", "2024-05-01 00:00:00  tokyo    east"},
        {"Asia/Kolkata", 200, "2024-05-01 07:00:00  newyork  west", "2024-05-01 05:30:00  tokyo    east"},
        // 80 columns: no room for the seconds, the host or the tags; the time stays whole.
        {"America/Los_Angeles", 80, "2024-04-30 18:30", "2024-04-30 17:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tz);
        auto screen = start("--env-dir " + quoted(env_dir.path()), c.width, 24, std::string("TZ=") + c.tz + " ");
        expect_screen(*screen, "Snapshots \\(2\\)");
        expect_screen(*screen, "\n│[0-9a-f]{8}  " + c.newer + " *│[^\n]*\n│[0-9a-f]{8}  " + c.older + " *│");
        if (c.width >= 200) expect_screen(*screen, "Time:       " + c.newer.substr(0, 19));
        screen->send_keys({"q"});
        expect_quit_cleanly(*screen);
    }
}

TEST_F(Browser, WrongPasswordFixedInTheEnvFileThenRAndTheRepositoryOpens) {
    TempDir env_dir{"envs"};
    const std::string right = fixtures::read_file(repo().env_file());
    const std::string file = env_dir / ".repo.env";
    fixtures::write_file(file, right + "RESTIC_PASSWORD=not the password\n");  // the last line wins
    auto screen = start("--env-dir " + quoted(env_dir.path()));
    expect_screen(*screen, "wrong password");
    fixtures::write_file(file, right);
    screen->send_keys({"R"});
    expect_screen(*screen, "Snapshots \\(3\\)");
    screen->send_keys({"q"});
    expect_quit_cleanly(*screen);
}

// restic cannot lock a read-only repository (even root cannot write to the read-only mount):
// it is read without a lock at once, not after a minute of restic's retries, and both the
// status and the details say so.
TEST_F(Browser, AReadOnlyRepositoryIsBrowsedWithoutALock) {
    const auto prefix = fixtures::read_only_prefix(repo().repository());
    if (const auto* why = std::get_if<std::string>(&prefix)) GTEST_SKIP() << *why;
    auto screen = start("--env-dir " + quoted(repo().env_dir()), 120, 30,
                        fixtures::shell_words(std::get<std::vector<std::string>>(prefix)) + " ");
    expect_screen(*screen, "loaded 3 snapshot\\(s\\) without a lock: restic cannot lock the repository");
    expect_screen(*screen, "Lock:       none");
    expect_screen(*screen, "▸ docs/");
    // A preview and a restore read without a lock too.
    screen->send_keys({"Tab", "Enter", "j", "j", "j", "v"});
    expect_screen(*screen, "readme v2");
    // Alone: an Escape followed at once by a key reads as Alt and that key.
    screen->send_keys({"Escape"});
    EXPECT_TRUE(fixtures::wait_until([&] { return screen->capture().find("readme v2") == std::string::npos; }, 10s));
    screen->send_keys({"r", "Enter"});
    expect_screen(*screen, "Confirm restore");
    screen->send_keys({"y"});
    const std::string target = home.path() + "/restic-restore-" + short_id(2);
    expect_screen(*screen, "restore finished: 1 file, 10 B in [0-9]+ s into " + target);
    EXPECT_EQ(fixtures::read_file(target + "/docs/readme.txt"), "readme v2\n");
    // R learns it again (the repository may have become writable meanwhile).
    screen->send_keys({"Escape"});
    EXPECT_TRUE(
        fixtures::wait_until([&] { return screen->capture().find("restore finished") == std::string::npos; }, 10s));
    screen->send_keys({"R"});
    expect_screen(*screen, "loaded 3 snapshot\\(s\\) without a lock");
    screen->send_keys({"q"});
    expect_quit_cleanly(*screen);
    EXPECT_TRUE(std::filesystem::is_empty(repo().repository() + "/locks"));
}

// p goes back to the picker: the running restic of the old repository (here, its password
// command, which restic runs first) is stopped, and another repository opens.
TEST_F(Browser, PGoesBackToThePickerAndTheOldRepositorysJobsStop) {
    TempDir env_dir{"envs"};
    const std::string pid_file = env_dir / "password-command.pid";
    fixtures::write_file(env_dir / ".a-slow.env",
                         "RESTIC_REPOSITORY=" + repo().repository() + "\nRESTIC_CACHE_DIR=" + repo().dir() +
                             "/cache\nRESTIC_PASSWORD_COMMAND=sh -c 'echo $$ > " + pid_file + "; exec sleep 60'\n");
    fixtures::write_file(env_dir / ".b.env", fixtures::read_file(repo().env_file()));
    auto screen = start("--env-dir " + quoted(env_dir.path()), 120, 30);
    expect_screen(*screen, "> \\.a-slow\\.env");
    screen->send_keys({"Enter"});
    expect_screen(*screen, "loading snapshots…");
    int pid = 0;
    ASSERT_TRUE(fixtures::wait_until(
        [&] {
            pid = std::filesystem::exists(pid_file) ? std::atoi(fixtures::read_file(pid_file).c_str()) : 0;
            return pid > 0;
        },
        10s));
    screen->send_keys({"p"});
    expect_screen(*screen, "Select repository");
    expect_screen(*screen, "> \\.a-slow\\.env");  // the picker opens on the file just browsed
    EXPECT_TRUE(fixtures::wait_until([&] { return kill(pid, 0) != 0; }, 5s)) << "the old job still runs";
    screen->send_keys({"j", "Enter"});
    expect_screen(*screen, "Snapshots \\(3\\)");
    expect_screen(*screen, "Env file:   \\.b\\.env");
    // From the browser of an env directory with one file, p says there is nothing to switch to.
    std::filesystem::remove(env_dir / ".a-slow.env");
    screen->send_keys({"p"});
    expect_screen(*screen, "> \\.b\\.env");  // read again: only the remaining file is listed
    EXPECT_EQ(screen->capture().find(".a-slow.env"), std::string::npos);
    screen->send_keys({"Enter"});
    expect_screen(*screen, "Snapshots \\(3\\)");
    screen->send_keys({"p"});
    expect_screen(*screen, "no other env file to switch to");
    screen->send_keys({"q"});
    expect_quit_cleanly(*screen);
    EXPECT_TRUE(std::filesystem::is_empty(repo().repository() + "/locks"));
}

TEST_F(Browser, PickerChoosesAmongEnvFilesAndMasksPasswords) {
    TempDir env_dir{"envs"};
    fixtures::write_file(env_dir / ".a.env", fixtures::read_file(repo().env_file()));
    fixtures::write_file(env_dir / ".b.env", "RESTIC_REPOSITORY=rest:https://ann:hunter2@127.0.0.1:1/repo\n");
    {
        auto screen = start("--env-dir " + quoted(env_dir.path()), 200);
        expect_screen(*screen, "Select repository");
        expect_screen(*screen, "rest:https://ann:\\*\\*\\*@127\\.0\\.0\\.1:1/repo");
        EXPECT_EQ(screen->capture().find("hunter2"), std::string::npos);
        expect_screen(*screen, "Enter select · q/Esc quit");
        screen->send_keys({"Enter"});
        expect_screen(*screen, "Snapshots \\(3\\)");
        expect_screen(*screen, "Env file:   \\.a\\.env");
        screen->send_keys({"q"});
        expect_quit_cleanly(*screen);
    }
    {
        auto screen = start("--env-dir " + quoted(env_dir.path()), 200);
        expect_screen(*screen, "Select repository");
        screen->send_keys({"j", "Enter"});
        expect_screen(*screen, "Repository: rest:https://ann:\\*\\*\\*@127\\.0\\.0\\.1:1/repo");
        EXPECT_EQ(screen->capture().find("hunter2"), std::string::npos);
        screen->send_keys({"q"});
        expect_quit_cleanly(*screen);
    }
    {
        auto screen = start("--env-dir " + quoted(env_dir.path()));
        expect_screen(*screen, "Select repository");
        screen->send_keys({"q"});
        expect_quit_cleanly(*screen);
    }
}

TEST_F(Browser, SelectShowsThePickerForOneFileAndAnEmptyChoiceIsRefused) {
    {
        auto screen = start("--select --env-dir " + quoted(repo().env_dir()));
        expect_screen(*screen, "Select repository");
        expect_screen(*screen, "> \\.repo\\.env");
        screen->send_keys({"G", "Enter"});
        expect_screen(*screen, "Snapshots \\(3\\)");
        screen->send_keys({"q"});
        expect_quit_cleanly(*screen);
    }
    TempDir env_dir{"envs"};
    fixtures::write_file(env_dir / ".a.env", fixtures::read_file(repo().env_file()));
    fixtures::write_file(env_dir / ".b.env", "# only a comment\n");
    auto screen = start("--env-dir " + quoted(env_dir.path()));
    expect_screen(*screen, "Select repository");
    screen->send_keys({"j", "Enter"});
    expect_screen(*screen, "cofferlens: \\.b\\.env contains no KEY=VALUE pairs\ncofferlens-exit=1");
    EXPECT_FALSE(screen->alternate_on());
    EXPECT_TRUE(screen->cursor_visible());
}

// The exact mode sequences, in their order, as a terminal receives them.
TEST_F(Browser, FullScreenModeIsEnteredAndLeftWithTheExactSequences) {
    TempDir out{"script"};
    const std::string log = out / "typescript";
    // script gives cofferlens a terminal of its own. Input sent before raw mode is on is
    // discarded, so q is repeated until the program has gone.
    const auto r =
        fixtures::run({"sh", "-c",
                       "(sleep 1; while printf q; do sleep 0.5; done) | script -q -e -c " +
                           quoted("stty cols 100 rows 30; " + binary() + " --env-dir " + quoted(repo().env_dir())) +
                           " " + quoted(log)},
                      {.env = {{"HOME", home.path()}, {"TERM", "xterm-256color"}}, .timeout = 20s});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string bytes = fixtures::read_file(log);
    const std::string enter = "\x1b[?1049h\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1015h\x1b[?1006h";
    const std::string leave = "\x1b[?25h\x1b[?1049l\x1b[?1006l\x1b[?1015l\x1b[?1003l\x1b[?1002l\x1b[?1000l";
    const auto entered = bytes.find(enter);
    ASSERT_NE(entered, std::string::npos);
    EXPECT_EQ(bytes.find("\x1b[", 0), entered) << "nothing is written before full-screen mode";
    const auto left = bytes.rfind(leave);
    ASSERT_NE(left, std::string::npos);
    EXPECT_EQ(bytes.find("\x1b[", left + leave.size()), std::string::npos) << "nothing is written after it";
    EXPECT_NE(bytes.find("loading snapshots"), std::string::npos);  // a frame was drawn in between
}

TEST_F(Browser, OutsideTextCannotChangeTheScreen) {
    TempDir env_dir{"envs"};
    fixtures::write_file(env_dir / ".esc\x1b[31mred.env", fixtures::read_file(repo().env_file()));
    auto screen = start("--env-dir " + quoted(env_dir.path()), 200);
    expect_screen(*screen, "Env file:   \\.esc\\^\\[\\[31mred\\.env");
    EXPECT_EQ(screen->capture_escapes().find("\x1b[31m"), std::string::npos);
    screen->send_keys({"q"});
    expect_quit_cleanly(*screen);
}

// A restic that hangs until killed, once in `ls` (whose worker also watches a cancellation
// flag) and once in the snapshot listing (whose worker has none, so only the kill ends it).
TEST_F(Browser, QuitKillsRunningResticChildren) {
    struct Case {
        std::string hanging_command;
        std::string shown_while_hanging;
    };
    for (const auto& c : {Case{"ls", "loading files…"}, Case{"snapshots", "loading snapshots…"}}) {
        SCOPED_TRACE(c.hanging_command);
        TempDir bin{"fakebin"};
        const std::string pid_file = bin / "hang.pid";
        const std::string fifo = bin / "never";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        fixtures::write_file(
            bin / "restic",
            "#!/bin/bash\n"
            "if [ \"$1\" != " +
                c.hanging_command +
                " ]; then\n"
                "  echo '[{\"short_id\":\"abcd1234\",\"time\":\"2024-05-01T12:34:56Z\",\"hostname\":\"h\","
                "\"username\":\"u\",\"paths\":[\"/\"]}]'\n"
                "  exit 0\n"
                "fi\n"
                "echo $$ > " +
                pid_file +
                "\n"
                "read -r _ < " +
                fifo + "\n");
        std::filesystem::permissions(bin / "restic", std::filesystem::perms::owner_all);
        TempDir env_dir{"envs"};
        fixtures::write_file(env_dir / ".env", "RESTIC_REPOSITORY=/nowhere\n");
        // tmux gives the pane its own PATH, so the stand-in is put first on the command line.
        auto screen = start("--env-dir " + quoted(env_dir.path()), 100, 30,
                            "env PATH=" + quoted(bin.path() + ":" + std::getenv("PATH")) + " ");
        expect_screen(*screen, c.shown_while_hanging);
        ASSERT_TRUE(fixtures::wait_until([&] { return std::filesystem::exists(pid_file); }, 5s));
        int pid = 0;
        ASSERT_TRUE(fixtures::wait_until(
            [&] {
                pid = std::atoi(fixtures::read_file(pid_file).c_str());
                return pid > 0;
            },
            5s));
        ASSERT_EQ(kill(pid, 0), 0);
        const auto quit = std::chrono::steady_clock::now();
        screen->send_keys({"q"});
        expect_quit_cleanly(*screen);
        EXPECT_LT(std::chrono::steady_clock::now() - quit, 2s);
        EXPECT_NE(kill(pid, 0), 0) << "restic " << pid << " still runs";
    }
}

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

Outcome run_cofferlens(const std::vector<std::string>& args, const std::string& home) {
    std::vector<std::string> argv = {binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto r = fixtures::run(argv, {.env = {{"HOME", home}}, .timeout = 10s});
    return {r.exit_code, r.out, r.err};
}

// Names and texts from outside reach standard error with their control characters made
// visible: a window-title sequence in a directory or env-file name is shown, not obeyed.
TEST(CommandLine, OutsideTextOnStandardErrorIsShownNotObeyed) {
    TempDir home{"home"};
    const std::string title = "\x1b]0;pwned\x07";
    const std::string shown = "^[]0;pwned^G";
    TempDir root{"stderr"};
    const std::string empty_dir = root / ("empty" + title);
    std::filesystem::create_directories(empty_dir);
    const std::string no_pairs_dir = root / "no-pairs";
    std::filesystem::create_directories(no_pairs_dir);
    fixtures::write_file(no_pairs_dir + "/." + title + ".env", "# nothing\n");
    const std::string not_utf8_dir = root / "not-utf8";
    std::filesystem::create_directories(not_utf8_dir);
    fixtures::write_file(not_utf8_dir + "/.bad" + title + ".env", "RESTIC_PASSWORD=\xff\n");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string says;  // a piece of the expected text, with the sequence made visible
    };
    const Case cases[] = {
        {"no env files in the directory",
         {"--env-dir", empty_dir},
         1,
         "no env files found in " + root.path() + "/empty" + shown},
        {"an env file without pairs", {"--env-dir", no_pairs_dir}, 1, "." + shown + ".env contains no KEY=VALUE pairs"},
        {"an env file skipped", {"--env-dir", not_utf8_dir}, 1, "skipped " + not_utf8_dir + "/.bad" + shown + ".env"},
        {"a missing directory",
         {"--env-dir", "/nonexistent" + title},
         1,
         "failed to read env dir /nonexistent" + shown},
        {"an unknown argument", {"extra" + title}, 2, "extra" + shown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = run_cofferlens(c.args, home.path());
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        for (const unsigned char ch : r.err) {
            EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch != 0x7f)) << "control byte " << int(ch) << " in " << r.err;
        }
        EXPECT_EQ(r.err.find("\xc2\x9b"), std::string::npos) << "a C1 control in " << r.err;
    }
}

TEST(CommandLine, ExactTextsAndStatusesBeforeTheTerminalIsTouched) {
    TempDir home{"home"};
    TempDir empty{"empty"};
    fixtures::write_file(empty / "visible.env", "RESTIC_REPOSITORY=/x\n");
    TempDir comments{"comments"};
    fixtures::write_file(comments / ".only-comments", "# nothing here\n\n   # indented\n");

    const auto version = run_cofferlens({"--version"}, home.path());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("cofferlens ") + support::project_version + "\n");

    const auto help = run_cofferlens({"--help"}, home.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--env-dir DIR"), std::string::npos);
    EXPECT_NE(help.out.find("--select"), std::string::npos);

    const auto usage = run_cofferlens({"extra"}, home.path());
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("Usage:"), std::string::npos);

    const std::string missing = home.path() + "/.restic";
    const auto no_dir = run_cofferlens({}, home.path());
    EXPECT_EQ(no_dir.status, 1);
    EXPECT_EQ(no_dir.err,
              "Error: failed to read env dir " + missing + "\n\nCaused by:\n    No such file or directory\n");

    const auto literal = run_cofferlens({"--env-dir", "~/nope"}, home.path());
    EXPECT_EQ(literal.status, 1);
    EXPECT_EQ(literal.err.rfind("Error: failed to read env dir ~/nope\n", 0), 0u) << literal.err;

    const auto none = run_cofferlens({"--env-dir", empty.path()}, home.path());
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "cofferlens: no env files found in " + empty.path() +
                            " (expected hidden files like .env, also inside hidden subdirectories)\n");

    const auto no_pairs = run_cofferlens({"--env-dir", comments.path()}, home.path());
    EXPECT_EQ(no_pairs.status, 1);
    EXPECT_EQ(no_pairs.err, "cofferlens: .only-comments contains no KEY=VALUE pairs\n");
    EXPECT_TRUE(no_pairs.out.empty());
}

}  // namespace
