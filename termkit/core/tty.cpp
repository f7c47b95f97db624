/*
 * Takes over standard input and output for a full-screen program and gives them back. open saves
 * the terminal settings and output flags and arms the signal handling with them before any mode
 * changes. enter_modes and leave_modes are the two halves that open, suspend, resume and the
 * destructor combine. Output is non-blocking in between, so writes go through write_all, which
 * waits with poll and can give up.
 */
#include "termkit/core/tty.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "termkit/core/signals.hpp"

namespace termkit::core {
namespace {

constexpr std::string_view paste_on = "\x1b[?2004h";
constexpr std::string_view paste_off = "\x1b[?2004l";

}  // namespace

support::Result<void> write_all(int fd, std::string_view bytes, int give_up_fd,
                                std::optional<std::chrono::milliseconds> patience) {
    using Clock = std::chrono::steady_clock;
    // Fixed once, so the patience covers the whole write and not each wait separately.
    const auto deadline = patience ? std::optional(Clock::now() + *patience) : std::nullopt;
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            int timeout = -1;
            if (deadline) {
                // Rounded up, so that a remaining 0.4 ms becomes a 1 ms wait instead of counting
                // as expired.
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
                if (left.count() <= 0) return support::fail("the terminal takes no more output");
                timeout = static_cast<int>(left.count());
            }
            pollfd p[2] = {{fd, POLLOUT, 0}, {give_up_fd, POLLIN, 0}};
            const int ready = poll(p, give_up_fd >= 0 ? 2 : 1, timeout);
            if (ready < 0 && errno != EINTR) return std::unexpected(support::errno_error(errno));
            // Looked at only when the output is full, so a terminal that keeps accepting bytes
            // still gets all of them. An error on `fd` itself is left for the next write to
            // report.
            if (ready > 0 && give_up_fd >= 0 && (p[1].revents & POLLIN)) return support::fail("output abandoned");
        } else {
            // A write that returns 0 sets no errno, so EIO stands in for it.
            return std::unexpected(support::errno_error(n < 0 ? errno : EIO));
        }
    }
    return {};
}

// The alternate screen comes first, so that the final clear leaves the normal screen's contents
// alone. Attributes are reset before the clear because many terminals erase with the current
// background colour.
std::string default_enter_sequence() {
    return "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[?1000h\x1b[?1002h\x1b[?1006h\x1b[0m\x1b[H\x1b[2J";
}

std::string default_exit_sequence() { return "\x1b[0m\x1b[?1006l\x1b[?1002l\x1b[?1000l\x1b[?7h\x1b[?25h\x1b[?1049l"; }

support::Result<std::unique_ptr<TtySession>> TtySession::open(TtyOptions options) {
    if (!isatty(input_fd)) return support::fail("standard input is not a terminal");
    if (!isatty(output_fd)) return support::fail("standard output is not a terminal");
    const char* term = std::getenv("TERM");
    if (term && std::strcmp(term, "dumb") == 0)
        return support::fail("the terminal type \"dumb\" cannot show a full-screen interface");
    if (signals::installed()) return support::fail("terminal session already active");

    termios saved{};
    // This and the flags below are what leave_modes puts back, so both must be read before any
    // mode changes.
    if (tcgetattr(input_fd, &saved) != 0) return std::unexpected(support::errno_error(errno));
    const int flags = fcntl(output_fd, F_GETFL);
    if (flags < 0) return std::unexpected(support::errno_error(errno));
    termios raw = saved;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // A crash may come while bracketed paste is on; turning it off is harmless in every case.
    if (auto armed = signals::install(input_fd, saved, output_fd, flags, options.exit + std::string(paste_off)); !armed)
        return std::unexpected(armed.error());
    // Read here because the next line moves `options` away.
    const bool paste = options.bracketed_paste;
    std::unique_ptr<TtySession> session(new TtySession(std::move(options), saved, raw, flags));
    // Dropping the session on a failure undoes what was set up so far.
    if (auto entered = session->enter_modes(); !entered) return std::unexpected(entered.error());
    if (paste)
        if (auto on = session->set_bracketed_paste(true); !on) return std::unexpected(on.error());
    return session;
}

// Output is non-blocking for as long as the modes are set, so that a terminal that takes no more
// output leaves the program able to react to signals.
support::Result<void> TtySession::enter_modes() {
    // These flags belong to the open file description, which a parent shell may share, so they
    // have to be restored on suspension as well as at the end.
    if (fcntl(output_fd, F_SETFL, saved_flags_ | O_NONBLOCK) != 0) return std::unexpected(support::errno_error(errno));
    if (tcsetattr(input_fd, TCSAFLUSH, &raw_) != 0) return std::unexpected(support::errno_error(errno));
    if (auto written = write(options_.enter); !written) return written;
    // False on the first entry from open, so this matters when modes are set again after a stop.
    if (paste_on_) return write(paste_on);
    return {};
}

// Never blocks for long: after a termination signal, output still queued is dropped, and a
// terminal that does not drain gets a second.
void TtySession::leave_modes() {
    constexpr std::chrono::seconds patience{1};
    if (signals::terminate_signal() != 0) tcflush(output_fd, TCOFLUSH);
    const auto restore_termios = [this] {
        // Drops unread input, such as mouse reports, so that it does not reach the shell. TCSANOW
        // then applies the settings without waiting for output to drain.
        tcflush(input_fd, TCIFLUSH);
        tcsetattr(input_fd, TCSANOW, &saved_);
    };
    // Written directly so that paste_on_ stays set and enter_modes can turn paste on again. No
    // give-up descriptor is passed, since a pending termination signal would cut the restoring
    // short.
    if (paste_on_) (void)write_all(output_fd, paste_off, -1, patience);
    if (options_.restore_termios_first) restore_termios();
    (void)write_all(output_fd, options_.exit, -1, patience);
    if (!options_.restore_termios_first) restore_termios();
    // Comes last because the time limit on the writes above works only while output is
    // non-blocking.
    fcntl(output_fd, F_SETFL, saved_flags_);
}

support::Result<void> TtySession::set_bracketed_paste(bool on) {
    if (on == paste_on_) return {};
    auto written = write(on ? paste_on : paste_off);
    if (written) paste_on_ = on;
    return written;
}

support::Result<void> TtySession::write(std::string_view bytes) {
    auto written = write_all(output_fd, bytes, signals::terminate_fd());
    // Names the signal in place of the write's own error; sigabbrev_np gives "TERM" without the
    // "SIG", or null for an unknown number.
    if (!written && signals::terminate_signal() != 0) {
        const char* name = sigabbrev_np(signals::terminate_signal());
        return support::fail(std::string("received SIG") + (name ? name : "?"));
    }
    return written;
}

support::Result<void> TtySession::suspend() {
    leave_modes();
    signals::stop_process();
    return enter_modes();
}

// Needs no leave_modes, and still relies on the settings saved by open instead of reading them
// again.
support::Result<void> TtySession::resume() { return enter_modes(); }

TtySession::~TtySession() {
    // The signal handling stays armed until the modes are undone, so a fatal signal halfway
    // through is still covered.
    leave_modes();
    signals::uninstall();
}

}  // namespace termkit::core
