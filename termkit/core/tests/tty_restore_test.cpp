// The terminal comes back after every way out of the session: normal exit, termination signals,
// a crash while drawing.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "tests/support/process.hpp"
#include "tests/support/tmux_screen.hpp"

namespace {

using namespace std::chrono_literals;

std::string probe_path() { return TTY_PROBE_PATH; }

// `stty -a` without its first line, which holds the window size.
std::string modes(const std::string& stty) { return stty.substr(stty.find('\n') + 1); }

struct Pane {
    fixtures::TempDir dir{"tty"};
    std::string before = dir / "before", after = dir / "after", pidfile = dir / "pid";
    fixtures::TmuxScreen screen;

    // The shell stays after the probe: tmux 3.3 can drop the last output of a pane whose
    // command has ended.
    explicit Pane(const std::string& mode)
        : screen("stty -a > " + before + "; " + probe_path() + " " + mode + " " + pidfile + "; rc=$?; stty -a > " +
                     after + "; echo \"probe exited $rc\"; sleep 60",
                 80, 24) {}

    // The probe's pid and terminal, once it has written them.
    std::pair<int, std::string> probe() const {
        std::string content;
        EXPECT_TRUE(fixtures::wait_until(
            [&] {
                content = std::filesystem::exists(pidfile) ? fixtures::read_file(pidfile) : "";
                return content.find('\n') != std::string::npos;
            },
            5s));
        std::istringstream in(content);
        int pid = 0;
        std::string tty;
        in >> pid >> tty;
        return {pid, tty};
    }
    int pid() const { return probe().first; }

    void expect_restored(int status) const {
        EXPECT_TRUE(screen.wait_for("probe exited " + std::to_string(status) + "\n")) << screen.capture();
        EXPECT_FALSE(screen.alternate_on());
        EXPECT_TRUE(screen.cursor_visible());
        EXPECT_EQ(modes(fixtures::read_file(after)), modes(fixtures::read_file(before)));
    }
};

TEST(TtyRestoreTest, NormalExitRestoresTheTerminal) {
    Pane pane("run");
    ASSERT_TRUE(pane.screen.wait_for("PROBE READY 80x24"));
    EXPECT_TRUE(pane.screen.alternate_on());
    EXPECT_FALSE(pane.screen.cursor_visible());
    EXPECT_NE(fixtures::read_file(pane.before).find(" icanon"), std::string::npos);
    EXPECT_TRUE(pane.screen.wait_for("cursor at start: 0,0"));  // the enter sequence homed it
    pane.screen.send_keys({"q"});
    pane.expect_restored(0);
}

TEST(TtyRestoreTest, TerminationSignalsEndTheLoopAndRestore) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        SCOPED_TRACE(sig);
        Pane pane("run");
        ASSERT_TRUE(pane.screen.wait_for("PROBE READY"));
        ASSERT_EQ(kill(pane.pid(), sig), 0);
        pane.expect_restored(3);
    }
}

TEST(TtyRestoreTest, CrashWhileDrawingRestoresThenDies) {
    struct Case {
        const char* mode;
        int status;  // as the shell reports death by a signal
    };
    for (const auto& c : {Case{"segv", 128 + SIGSEGV}, Case{"throw", 128 + SIGABRT}}) {
        SCOPED_TRACE(c.mode);
        Pane pane(c.mode);
        ASSERT_TRUE(pane.screen.wait_for("PROBE READY"));
        pane.screen.send_keys({"x"});  // the next frame crashes
        pane.expect_restored(c.status);
    }
}

// The process's state letter in /proc (R, S, T for stopped, ...); 0 when it is gone.
char process_state(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto paren = stat.rfind(')');
    return paren == std::string::npos || paren + 2 >= stat.size() ? 0 : stat[paren + 2];
}

// Under a job-control shell: Ctrl-Z (or SIGTSTP) gives the shell back its terminal as it was,
// `fg` brings the probe back in raw mode on a fully redrawn screen.
TEST(TtyRestoreTest, SuspendRestoresTheTerminalAndResumeRedraws) {
    struct Case {
        const char* name;
        bool by_key;
    };
    for (const auto& c : {Case{"Ctrl-Z", true}, Case{"SIGTSTP", false}}) {
        SCOPED_TRACE(c.name);
        fixtures::TempDir dir{"tty"};
        const std::string before = dir / "before", during = dir / "during", pidfile = dir / "pid";
        fixtures::TmuxScreen screen("bash --norc --noprofile -c 'set -m; stty -a > " + before + "; " + probe_path() +
                                        " run " + pidfile + "; echo \"stopped $?\"; stty -a > " + during +
                                        "; read; fg; echo \"probe exited $?\"; sleep 60'",
                                    80, 24);
        ASSERT_TRUE(screen.wait_for("PROBE READY 80x24"));
        ASSERT_TRUE(
            fixtures::wait_until([&] { return fixtures::read_file(pidfile).find('\n') != std::string::npos; }, 5s));
        const int pid = std::stoi(fixtures::read_file(pidfile));
        if (c.by_key) {
            screen.send_keys({"C-z"});
        } else {
            ASSERT_EQ(kill(pid, SIGTSTP), 0);
        }
        EXPECT_TRUE(screen.wait_for("stopped 148")) << screen.capture();
        EXPECT_EQ(process_state(pid), 'T');
        EXPECT_FALSE(screen.alternate_on());
        EXPECT_TRUE(screen.cursor_visible());
        ASSERT_TRUE(fixtures::wait_until([&] { return std::filesystem::exists(during); }, 5s));
        EXPECT_EQ(modes(fixtures::read_file(during)), modes(fixtures::read_file(before)));

        screen.send_keys({"Enter"});  // the shell's `fg`
        EXPECT_TRUE(screen.wait_for("resumed 1")) << screen.capture();
        EXPECT_TRUE(screen.wait_for("PROBE READY 80x24")) << screen.capture();
        EXPECT_TRUE(screen.alternate_on());
        screen.send_keys({"C-c"});  // raw mode again: a key, not an interrupt
        EXPECT_TRUE(screen.wait_for("last: key Char c ctrl")) << screen.capture();
        screen.send_keys({"q"});
        EXPECT_TRUE(screen.wait_for("probe exited 0")) << screen.capture();
        EXPECT_FALSE(screen.alternate_on());
    }
}

// A terminal that is never read: once its buffer is full every write waits. A SIGTERM must still
// end the program, and leave the terminal's modes and flags as they were.
TEST(TtyRestoreTest, TerminationWhileTheTerminalTakesNoMoreOutput) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    const int flags_before = fcntl(slave, F_GETFL);
    fixtures::TempDir dir{"tty"};
    const std::string pidfile = dir / "pid";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        for (int fd : {0, 1, 2}) dup2(slave, fd);
        setenv("TERM", "xterm-256color", 1);
        execl(probe_path().c_str(), "tty_probe", "flood", pidfile.c_str(), nullptr);
        _exit(127);
    }
    // Flooding never sleeps but in a wait for the terminal to take more.
    EXPECT_TRUE(fixtures::wait_until(
        [&] { return process_state(child) == 'S' && (usleep(50'000), process_state(child) == 'S'); }, 10s));
    ASSERT_EQ(kill(child, SIGTERM), 0);
    int status = 0;
    const bool ended = fixtures::wait_until([&] { return waitpid(child, &status, WNOHANG) == child; }, 5s);
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    EXPECT_TRUE(ended) << "still blocked in a write after SIGTERM";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(fcntl(slave, F_GETFL), flags_before);
    close(master);
    close(slave);
}

TEST(TtyRestoreTest, KeysAndResizesReachTheProgram) {
    Pane pane("run");
    ASSERT_TRUE(pane.screen.wait_for("PROBE READY 80x24"));
    pane.screen.send_keys({"Down"});
    EXPECT_TRUE(pane.screen.wait_for("last: key Down"));
    pane.screen.send_keys({"C-c"});
    EXPECT_TRUE(pane.screen.wait_for("last: key Char c ctrl"));
    pane.screen.send_keys({"Escape"});
    EXPECT_TRUE(pane.screen.wait_for("last: key Esc"));
    // Changing the pty's size sends SIGWINCH to the probe, which reads the new size.
    fixtures::run_ok({"stty", "-F", pane.probe().second, "cols", "50", "rows", "12"});
    EXPECT_TRUE(pane.screen.wait_for("PROBE READY 50x12"));
    pane.screen.send_keys({"q"});
    pane.expect_restored(0);
}

TEST(TtyRestoreTest, ProgramChosenSequencesAreWrittenExactly) {
    fixtures::TempDir dir("tty");
    // script(1) records every byte the probe writes to its terminal.
    fixtures::TmuxScreen screen("script -q -c '" + probe_path() + " exact " + (dir / "pid") + "' " +
                                    (dir / "typescript") + "; echo probe done; sleep 60",
                                80, 24);
    ASSERT_TRUE(screen.wait_for("PROBE READY"));
    screen.send_keys({"q"});
    ASSERT_TRUE(screen.wait_for("probe done"));
    std::string bytes = fixtures::read_file(dir / "typescript");
    std::size_t start = bytes.find('\n') + 1;  // after script's header line
    EXPECT_EQ(bytes.substr(start, 24), "\x1b[?1049h\x1b[?1000h\x1b[?1006h");
    std::size_t end = bytes.rfind("\nScript done");
    ASSERT_NE(end, std::string::npos);
    EXPECT_TRUE(bytes.substr(0, end).ends_with("\x1b[?1049l\x1b[?1006l\x1b[?1000l")) << bytes.substr(end - 40, 40);
    EXPECT_FALSE(screen.alternate_on());
}

TEST(TtyRestoreTest, RefusesToStartWithoutAUsableTerminal) {
    auto no_stdin = fixtures::run({probe_path(), "run", "/dev/null"}, {.stdin_data = ""});
    EXPECT_EQ(no_stdin.exit_code, 1);
    EXPECT_EQ(no_stdin.err, "tty_probe: standard input is not a terminal\n");

    fixtures::TempDir dir("tty");
    struct Case {
        const char* name;
        std::string command;
        std::string message;
    };
    const Case cases[] = {
        {"output not a terminal", probe_path() + " run /dev/null > " + (dir / "out"),
         "tty_probe: standard output is not a terminal"},
        {"dumb terminal", "TERM=dumb " + probe_path() + " run /dev/null",
         "tty_probe: the terminal type \"dumb\" cannot show a full-screen interface"},
    };
    for (const auto& c : cases) {
        fixtures::TmuxScreen screen(c.command + "; echo \"rc=$?\"; sleep 60", 100, 10);
        auto shown = screen.wait_for("rc=");
        ASSERT_TRUE(shown) << c.name;
        EXPECT_NE(shown->find(c.message + "\nrc=1"), std::string::npos) << *shown;
        EXPECT_FALSE(screen.alternate_on());
    }
}

}  // namespace
