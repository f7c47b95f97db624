#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.hpp"
#include "tests/support/tmux_screen.hpp"

namespace {

using namespace std::chrono_literals;

std::string hexByte(char c) {
    static const char* digits = "0123456789abcdef";
    const auto byte = static_cast<unsigned char>(c);
    return {digits[byte >> 4], digits[byte & 15]};
}

// The tmux socket of the pane, from the TMUX variable tmux gives the program it runs.
std::string tmuxSocket(int pane_pid) {
    std::ifstream environ("/proc/" + std::to_string(pane_pid) + "/environ");
    std::string entry;
    while (std::getline(environ, entry, '\0'))
        if (entry.starts_with("TMUX=")) return entry.substr(5, entry.find(',') - 5);
    return {};
}

std::string procText(int pid, const std::string& file) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::string text;
    std::getline(in, text);
    return text;
}

// The program itself, somewhere below the pane's shell; 0 when it is not (or no longer) there.
int appPid(int pid) {
    if (procText(pid, "comm") == "termkit_elm_tmu") return pid;  // the kernel keeps 15 characters
    std::istringstream children(procText(pid, "task/" + std::to_string(pid) + "/children"));
    for (int child = 0; children >> child;)
        if (const int found = appPid(child)) return found;
    return 0;
}

// tmux 3.3a blanks a dead pane when its command ends right after writing, so the shell
// lingers a moment to let the restored screen be read; the exit status is the program's.
const std::string kCommand = std::string(TMUX_APP) + "; status=$?; sleep 1; exit $status";

TEST(ElmInTmux, KeysWheelResizeAndQuitRestoreTheTerminal) {
    fixtures::TmuxScreen screen(kCommand, 60, 15);
    ASSERT_TRUE(screen.wait_for("size 60x15")) << screen.capture();
    EXPECT_TRUE(screen.alternate_on());
    EXPECT_FALSE(screen.cursor_visible());
    const std::string first = screen.capture();
    EXPECT_NE(first.find("╔"), std::string::npos) << first;
    EXPECT_NE(first.find("bottom line"), std::string::npos) << first;
    // The border and the muted line in their palette colours.
    const std::string styled = screen.capture_escapes();
    EXPECT_NE(styled.find("\x1b[38;5;28m╔"), std::string::npos) << styled;
    EXPECT_NE(styled.find("\x1b[38;5;65mbottom line"), std::string::npos) << styled;

    screen.send_keys({"a"});
    EXPECT_TRUE(screen.wait_for("key a")) << screen.capture();
    screen.send_keys({"Down"});
    EXPECT_TRUE(screen.wait_for("key down")) << screen.capture();
    // Raw mode: Ctrl+C is a key for the program, not an interrupt.
    screen.send_keys({"C-c"});
    EXPECT_TRUE(screen.wait_for("key ctrl\\+c")) << screen.capture();

    // SGR wheel reports as the terminal sends them in cell-motion mode: two down, one up.
    for (const char* button : {"65", "65", "64"}) {
        std::vector<std::string> keys = {"-H", "1b", "5b", "3c"};
        for (const char* c = button; *c; ++c) keys.push_back(hexByte(*c));
        for (const char* rest : {";", "5", ";", "3", "M"}) keys.push_back(hexByte(*rest));
        screen.send_keys(keys);
    }
    EXPECT_TRUE(screen.wait_for("wheel up 1 down 2")) << screen.capture();

    const std::string socket = tmuxSocket(appPid(screen.pane_pid()));
    ASSERT_FALSE(socket.empty());
    fixtures::run_ok({"tmux", "-S", socket, "resize-window", "-t", "t", "-x", "44", "-y", "9"},
                     {.env = {{"TMUX", ""}}});
    EXPECT_TRUE(screen.wait_for("size 44x9")) << screen.capture();

    screen.send_keys({"q"});
    EXPECT_TRUE(screen.wait_for("quit cleanly after key q")) << screen.capture();
    EXPECT_FALSE(screen.alternate_on());
    EXPECT_TRUE(screen.cursor_visible());
    EXPECT_EQ(screen.wait_exit(), 0) << screen.capture();
}

// The border (palette 28) and the muted line (palette 65) as the terminal type allows.
TEST(ElmInTmux, ColoursFollowTheTerminalTypeAndNoColor) {
    struct Case {
        const char* name;
        std::string env;
        std::string border;
        std::string muted;
    };
    const std::vector<Case> cases = {
        {"256 colours", "", "\x1b[38;5;28m╔", "\x1b[38;5;65mbottom line"},
        {"linux console: the basic 16", "TERM=linux", "\x1b[32m╔", "\x1b[90mbottom line"},
        {"NO_COLOR: none", "NO_COLOR=1", "╔", "bottom line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TmuxScreen screen("env " + c.env + " " + kCommand, 50, 10);
        ASSERT_TRUE(screen.wait_for("size 50x10")) << screen.capture();
        const std::string styled = screen.capture_escapes();
        EXPECT_NE(styled.find(c.border), std::string::npos) << styled;
        EXPECT_NE(styled.find(c.muted), std::string::npos) << styled;
        if (c.env.starts_with("NO_COLOR")) {
            EXPECT_EQ(styled.find("\x1b[3"), std::string::npos) << styled;
        }
        screen.send_keys({"q"});
        EXPECT_EQ(screen.wait_exit(), 0) << screen.capture();
    }
}

// A paste arrives as text, whatever it holds: "q" and a line break in it neither quit nor act as
// Enter.
TEST(ElmInTmux, PasteIsOneMessageNeverKeys) {
    fixtures::TmuxScreen screen(kCommand, 50, 10);
    ASSERT_TRUE(screen.wait_for("size 50x10")) << screen.capture();
    const std::string socket = tmuxSocket(appPid(screen.pane_pid()));
    ASSERT_FALSE(socket.empty());
    for (const std::vector<std::string>& command : {std::vector<std::string>{"set-buffer", "q\nnext line"},
                                                    std::vector<std::string>{"paste-buffer", "-p", "-t", "t"}}) {
        std::vector<std::string> argv = {"tmux", "-S", socket};
        argv.insert(argv.end(), command.begin(), command.end());
        fixtures::run_ok(argv, {.env = {{"TMUX", ""}}});
    }
    EXPECT_TRUE(screen.wait_for("key paste q\\|next line")) << screen.capture();
    screen.send_keys({"q"});
    EXPECT_TRUE(screen.wait_for("quit cleanly after key q")) << screen.capture();
}

// Under a job-control shell Ctrl-Z stops the program on the normal screen; `fg` brings it back
// with its screen redrawn in full and its keys working.
TEST(ElmInTmux, CtrlZSuspendsAndFgRedraws) {
    fixtures::TmuxScreen screen("bash --norc --noprofile -c 'set -m; " + std::string(TMUX_APP) +
                                    "; echo \"stopped $?\"; read; fg; echo \"exited $?\"; sleep 60'",
                                60, 15);
    ASSERT_TRUE(screen.wait_for("size 60x15")) << screen.capture();
    screen.send_keys({"a"});
    ASSERT_TRUE(screen.wait_for("key a")) << screen.capture();
    screen.send_keys({"C-z"});
    EXPECT_TRUE(screen.wait_for("stopped 148")) << screen.capture();
    EXPECT_FALSE(screen.alternate_on());
    EXPECT_TRUE(screen.cursor_visible());
    screen.send_keys({"Enter"});
    EXPECT_TRUE(screen.wait_for("bottom line")) << screen.capture();
    EXPECT_TRUE(screen.alternate_on());
    const std::string redrawn = screen.capture();
    EXPECT_NE(redrawn.find("╔"), std::string::npos) << redrawn;
    EXPECT_NE(redrawn.find("key a"), std::string::npos) << redrawn;
    screen.send_keys({"x"});
    EXPECT_TRUE(screen.wait_for("key x")) << screen.capture();
    screen.send_keys({"q"});
    EXPECT_TRUE(screen.wait_for("exited 0")) << screen.capture();
}

TEST(ElmInTmux, TerminationSignalEndsRunAndRestoresTheTerminal) {
    fixtures::TmuxScreen screen(kCommand, 50, 10);
    ASSERT_TRUE(screen.wait_for("size 50x10")) << screen.capture();
    ASSERT_TRUE(screen.alternate_on());
    const int app = appPid(screen.pane_pid());
    ASSERT_GT(app, 0);
    ASSERT_EQ(kill(app, SIGTERM), 0);
    EXPECT_TRUE(screen.wait_for("Error: received SIGTERM")) << screen.capture();
    EXPECT_FALSE(screen.alternate_on());
    EXPECT_TRUE(screen.cursor_visible());
    EXPECT_EQ(screen.wait_exit(), 1) << screen.capture();
}

}  // namespace
