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
        EXPECT_TRUE(fixtures::wait_until([&] {
            content = std::filesystem::exists(pidfile) ? fixtures::read_file(pidfile) : "";
            return content.find('\n') != std::string::npos;
        }, 5s));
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

TEST(TtyRestoreTest, RefusesToStartWithoutATerminal) {
    auto result = fixtures::run({probe_path(), "run", "/dev/null"}, {.stdin_data = ""});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "tty_probe: standard input is not a terminal\n");
}

}  // namespace
