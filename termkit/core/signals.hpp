#pragma once
// The process-wide signal hook of the terminal session: the only global state of the toolkit.
// Termination signals, SIGWINCH, SIGTSTP and SIGCONT write a byte to a self-pipe that wakes the
// event loop; fatal signals restore the terminal with async-signal-safe calls and then take
// their default action.

#include <termios.h>

#include <string_view>

#include "support/result.hpp"

namespace termkit::core::signals {

// Installs the handlers and arms the restore of `tty_fd` to `saved` and of `out_fd`'s file status
// flags to `out_flags`, preceded by writing `exit_bytes` and then CSI ?25h to `out_fd`. Fails
// while a session's handlers are installed.
support::Result<void> install(int tty_fd, const termios& saved, int out_fd, int out_flags, std::string_view exit_bytes);
// Restores the previous handlers and disarms the restore.
void uninstall();
// Whether a session's handlers are installed.
bool installed();

struct Pending {
    int terminate_signal = 0;  // SIGTERM, SIGHUP, SIGINT or SIGQUIT once one arrived, else 0
    bool resized = false;      // SIGWINCH arrived since the last call
    bool suspend = false;      // SIGTSTP arrived since the last call
    bool continued = false;    // SIGCONT arrived since the last call
};
// Drains the self-pipe and reports what arrived.
Pending take_pending();
// The read end of the self-pipe, or -1 when not installed.
int wake_fd();
// Readable once a termination signal arrived (never drained), or -1 when not installed: lets a
// blocked terminal write give up.
int terminate_fd();
// The termination signal that arrived, or 0.
int terminate_signal();
// Stops the process as SIGTSTP does by default, and returns once it is continued (the SIGCONT
// that did it is not reported by take_pending).
void stop_process();

}  // namespace termkit::core::signals
