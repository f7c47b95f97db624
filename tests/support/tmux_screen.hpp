#pragma once
// Runs a command in a detached tmux session of a fixed size on a private socket.

#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "tests/support/process.hpp"

namespace fixtures {

// The row of a captured screen that contains `needle`, or "".
std::string row_with(const std::string& screen, const std::string& needle);

class TmuxScreen {
public:
    // `command` is run by the pane's shell (sh -c) in a subshell; env is added to its environment.
    TmuxScreen(const std::string& command, int width, int height, const std::map<std::string, std::string>& env = {});
    ~TmuxScreen();

    // tmux send-keys arguments, e.g. send_keys({"Down", "Enter"}) or send_keys({"-l", "text"}).
    void send_keys(const std::vector<std::string>& keys) const;
    // Pastes `text` as a terminal does: bracketed (ESC [200~ … ESC [201~) when the program has
    // asked for it, else as typed; line breaks arrive as carriage returns.
    void paste(const std::string& text) const;
    // The visible pane as plain text (rows joined with '\n', trailing blanks kept off).
    std::string capture() const;
    // The pane with escape sequences for colours and attributes (capture-pane -e).
    std::string capture_escapes() const;
    // Polls the plain capture until `regex` matches a screen that has settled (two captures in
    // a row alike); returns that capture, or nothing on timeout.
    std::optional<std::string> wait_for(const std::string& regex,
                                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // The command's exit status once it has ended, else nothing. The pane stays open after the
    // command ends and shows what it left on the screen.
    std::optional<int> exit_status() const;
    // Waits for the command to end; nothing on timeout.
    std::optional<int> wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Changes the window (and pane) size; the program gets SIGWINCH.
    void resize(int width, int height) const;
    // The pid of the pane's shell; the command runs as its child.
    int pane_pid() const;
    // Whether the pane is in the alternate screen / shows the cursor.
    bool alternate_on() const;
    bool cursor_visible() const;

private:
    std::string tmux(const std::vector<std::string>& args) const;
    TempDir dir_;
    std::string socket_;
    std::string status_file_;
    BackgroundProcess watchdog_;
    std::string session_ = "t";
};

}  // namespace fixtures
