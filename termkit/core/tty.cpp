#include "termkit/core/tty.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "termkit/core/signals.hpp"

namespace termkit::core {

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
    return "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[?2004h\x1b[?1000h\x1b[?1002h\x1b[?1006h\x1b[0m\x1b[H\x1b[2J";
}

std::string default_exit_sequence() {
    return "\x1b[0m\x1b[?1006l\x1b[?1002l\x1b[?1000l\x1b[?2004l\x1b[?7h\x1b[?25h\x1b[?1049l";
}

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
    if (auto armed = signals::install(input_fd, saved, output_fd, options.exit); !armed) {
        tcsetattr(input_fd, TCSAFLUSH, &saved);
        return std::unexpected(armed.error());
    }
    std::unique_ptr<TtySession> session(new TtySession(std::move(options), saved));
    if (auto written = write_all(output_fd, session->options_.enter); !written) {
        // Dropping the session undoes what was set up so far.
        return std::unexpected(written.error());
    }
    return session;
}

TtySession::~TtySession() {
    signals::uninstall();
    if (options_.restore_termios_first) tcsetattr(input_fd, TCSAFLUSH, &saved_);
    (void)write_all(output_fd, options_.exit);
    if (!options_.restore_termios_first) tcsetattr(input_fd, TCSAFLUSH, &saved_);
}

}  // namespace termkit::core
