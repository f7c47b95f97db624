#include "termkit/core/tty.hpp"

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

support::Result<void> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, -1) < 0 && errno != EINTR) return std::unexpected(support::errno_error(errno));
        } else {
            return std::unexpected(support::errno_error(n < 0 ? errno : EIO));
        }
    }
    return {};
}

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
    if (tcgetattr(input_fd, &saved) != 0) return std::unexpected(support::errno_error(errno));
    termios raw = saved;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(input_fd, TCSAFLUSH, &raw) != 0) return std::unexpected(support::errno_error(errno));
    // A crash may come while bracketed paste is on; turning it off is harmless in every case.
    if (auto armed = signals::install(input_fd, saved, output_fd, options.exit + std::string(paste_off)); !armed) {
        tcsetattr(input_fd, TCSAFLUSH, &saved);
        return std::unexpected(armed.error());
    }
    std::unique_ptr<TtySession> session(new TtySession(std::move(options), saved));
    // Dropping the session on a failure undoes what was set up so far.
    if (auto written = write_all(output_fd, session->options_.enter); !written) return std::unexpected(written.error());
    if (session->options_.bracketed_paste)
        if (auto on = session->set_bracketed_paste(true); !on) return std::unexpected(on.error());
    return session;
}

support::Result<void> TtySession::set_bracketed_paste(bool on) {
    if (on == paste_on_) return {};
    auto written = write_all(output_fd, on ? paste_on : paste_off);
    if (written) paste_on_ = on;
    return written;
}

TtySession::~TtySession() {
    signals::uninstall();
    if (paste_on_) (void)write_all(output_fd, paste_off);
    if (options_.restore_termios_first) tcsetattr(input_fd, TCSAFLUSH, &saved_);
    (void)write_all(output_fd, options_.exit);
    if (!options_.restore_termios_first) tcsetattr(input_fd, TCSAFLUSH, &saved_);
}

}  // namespace termkit::core
