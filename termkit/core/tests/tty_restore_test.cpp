// The terminal comes back after every way out of the session: normal exit, termination signals,
// a crash while drawing.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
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
        std::string command;
        std::string message;
    };
    const Case cases[] = {
        {probe_path() + " run /dev/null > " + (dir / "out"), "tty_probe: standard output is not a terminal"},
        {"TERM=dumb " + probe_path() + " run /dev/null",
         "tty_probe: the terminal type \"dumb\" cannot show a full-screen interface"},
    };
    for (const auto& c : cases) {
        fixtures::TmuxScreen screen(c.command + "; echo \"rc=$?\"; sleep 60", 100, 10);
        auto shown = screen.wait_for("rc=");
        ASSERT_TRUE(shown) << c.command;
        EXPECT_NE(shown->find(c.message + "\nrc=1"), std::string::npos) << *shown;
        EXPECT_FALSE(screen.alternate_on());
    }
}

}  // namespace
