#pragma once
// The terminal session: raw mode on standard input and the program's mode sequences on standard
// output, undone on destruction, on termination signals (through the event loop), on fatal
// signals (from the signal handler) and while the program is suspended.

#include <termios.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace termkit::core {

// Writes all of `bytes` to `fd`, retrying short writes, EINTR and EAGAIN (waiting for `fd` to
// take more). Gives up with an error when `give_up_fd` (if not -1) becomes readable first, or
// when `patience` runs out.
support::Result<void> write_all(int fd, std::string_view bytes, int give_up_fd = -1,
                                std::optional<std::chrono::milliseconds> patience = std::nullopt);

// Alternate screen, hidden cursor, no autowrap, clicks + drag in SGR encoding, then a cleared
// screen.
std::string default_enter_sequence();
// The reverse of the above, ending on the normal screen with a visible cursor.
std::string default_exit_sequence();

struct TtyOptions {
    std::string enter = default_enter_sequence();  // written once raw mode is on
    std::string exit = default_exit_sequence();    // written when the session ends
    // Leave raw mode before writing `exit` (otherwise after it).
    bool restore_termios_first = false;
    // Bracketed paste from the start (see TtySession::set_bracketed_paste).
    bool bracketed_paste = true;
};

class TtySession {
public:
    // Fails with a one-line error, before touching any mode, when standard input or standard
    // output is not a terminal or TERM is "dumb"; otherwise with the error of the first step
    // that failed (raw mode, the enter write). Only one session can be open at a time.
    static support::Result<std::unique_ptr<TtySession>> open(TtyOptions options = {});
    ~TtySession();
    TtySession(const TtySession&) = delete;
    TtySession& operator=(const TtySession&) = delete;

    // Turns bracketed paste on or off; it is turned off when the session ends, also by a signal.
    support::Result<void> set_bracketed_paste(bool on);
    // Writes frame bytes; a termination signal ends the wait of a terminal that takes no more
    // ("received SIGTERM"), so that a stuck terminal never keeps the program from exiting.
    support::Result<void> write(std::string_view bytes);
    // Ctrl-Z: restores the terminal, stops the process and, once continued, sets the modes
    // again. The screen content is unknown afterwards.
    support::Result<void> suspend();
    // Sets the modes again after the process was stopped and continued by someone else.
    support::Result<void> resume();

    static constexpr int input_fd = 0;
    static constexpr int output_fd = 1;

private:
    TtySession(TtyOptions options, const termios& saved, const termios& raw, int saved_flags)
        : options_(std::move(options)), saved_(saved), raw_(raw), saved_flags_(saved_flags) {}
    support::Result<void> enter_modes();
    void leave_modes();

    TtyOptions options_;
    termios saved_;
    termios raw_;
    int saved_flags_;  // standard output's file status flags before the session
    bool paste_on_ = false;
};

}  // namespace termkit::core
