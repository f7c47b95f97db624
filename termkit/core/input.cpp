/*
 * Gathers tty bytes, signals and wake-ups in a single poll call and turns them into queued events.
 * wait and query_cursor both loop over pump, which does one round: it handles signals first, then
 * the wake-up descriptor, then input, and finally drains the decoder. That drain also runs when no
 * bytes came, which is how an unfinished escape sequence gets resolved at its deadline. Events
 * left in queue_ are served by later waits.
 */
#include "termkit/core/input.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "termkit/core/signals.hpp"
#include "termkit/core/tty.hpp"

namespace termkit::core {

// Shared by the TtyInput and its Wakers; the descriptor closes with the last of them, so a late
// wake cannot hit a reused number.
struct Waker::Fd {
    int fd;
    explicit Fd(int f) : fd(f) {}
    ~Fd() { close(fd); }
};

void Waker::wake() const {
    std::uint64_t one = 1;
    // The result can be ignored: a non-blocking eventfd refuses the write only when its counter is
    // nearly full, and then it is readable anyway.
    [[maybe_unused]] auto n = ::write(fd_->fd, &one, sizeof one);
}

support::Result<Size> terminal_size(int fd) {
    winsize ws{};
    if (ioctl(fd, TIOCGWINSZ, &ws) != 0) return std::unexpected(support::errno_error(errno));
    return Size{ws.ws_col, ws.ws_row};
}

support::Result<TtyInput> TtyInput::create(int tty_fd, int size_fd) {
    int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) return std::unexpected(support::errno_error(errno));
    auto wake = std::make_shared<const Waker::Fd>(fd);
    auto size = terminal_size(size_fd);
    // If the size cannot be read it starts as 0 by 0, so a later resize signal with a real size
    // still produces an event.
    return TtyInput(tty_fd, size_fd, std::move(wake), size.value_or(Size{}));
}

support::Result<bool> TtyInput::pump(std::chrono::steady_clock::time_point until) {
    using namespace std::chrono;
    auto now = steady_clock::now();
    auto wake_at = until;
    if (auto d = decoder_.deadline()) wake_at = std::min(wake_at, *d);
    // Rounds up to whole milliseconds: 1.2 ms left becomes 2. Rounding down would wake too early
    // and then spin with a timeout of 0 until the deadline.
    auto ms = duration_cast<milliseconds>(wake_at - now + 999us).count();
    pollfd fds[3] = {{tty_fd_, POLLIN, 0}, {wake_->fd, POLLIN, 0}, {signals::wake_fd(), POLLIN, 0}};
    int count = fds[2].fd >= 0 ? 3 : 2;
    int ready = poll(fds, static_cast<nfds_t>(count), static_cast<int>(std::max<long long>(ms, 0)));
    if (ready < 0) {
        // An interrupted poll is no error; the callers check the time and start another round.
        if (errno == EINTR) return false;
        return std::unexpected(support::errno_error(errno));
    }
    bool woken = false;
    if (count == 3 && (fds[2].revents & POLLIN)) {
        auto pending = signals::take_pending();
        if (pending.terminate_signal) {
            const char* name = sigabbrev_np(pending.terminate_signal);
            return support::fail(std::string("received SIG") + (name ? name : "?"));
        }
        if (pending.suspend) suspend_requested_ = woken = true;
        if (pending.continued) continued_ = woken = true;
        if (pending.resized) {
            auto size = terminal_size(size_fd_);
            // Repeated signals for an unchanged size add no event.
            if (size && *size != size_) {
                size_ = *size;
                queue_.push_back(ResizeEvent{size_.width, size_.height});
            }
        }
    }
    if (fds[1].revents & POLLIN) {
        std::uint64_t value = 0;
        // Reading sets the counter back to zero, so several wakes end one wait.
        [[maybe_unused]] auto n = ::read(wake_->fd, &value, sizeof value);
        woken = true;
    }
    // Hang-up and error are read as well, so that read itself reports the end of input or the
    // error code.
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        char buf[4096];
        ssize_t n = ::read(tty_fd_, buf, sizeof buf);
        if (n == 0) return support::fail("end of terminal input");
        if (n < 0 && errno != EINTR && errno != EAGAIN) return std::unexpected(support::errno_error(errno));
        if (n > 0) decoder_.feed(std::string_view(buf, static_cast<std::size_t>(n)), steady_clock::now());
    }
    while (auto e = decoder_.next(steady_clock::now())) queue_.push_back(std::move(*e));
    return woken;
}

support::Result<std::optional<Event>> TtyInput::wait(std::chrono::milliseconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    // Queued events are returned without polling; with an empty queue even a zero timeout polls
    // once.
    while (queue_.empty()) {
        auto woken = pump(until);
        if (!woken) return std::unexpected(woken.error());
        if (*woken || std::chrono::steady_clock::now() >= until) break;
    }
    if (queue_.empty()) return std::nullopt;
    Event e = std::move(queue_.front());
    queue_.pop_front();
    return e;
}

support::Result<std::optional<Position>> TtyInput::query_cursor(int out_fd, std::chrono::milliseconds timeout) {
    // This must precede the request, or a quick reply could be decoded as F3.
    decoder_.expect_cursor_report();
    if (auto w = write_all(out_fd, "\x1b[6n"); !w) return std::unexpected(w.error());
    auto until = std::chrono::steady_clock::now() + timeout;
    while (true) {
        for (auto it = queue_.begin(); it != queue_.end(); ++it) {
            if (auto* cpr = std::get_if<CursorPositionEvent>(&*it)) {
                Position p{cpr->x, cpr->y};
                queue_.erase(it);
                return p;
            }
        }
        if (std::chrono::steady_clock::now() >= until) return std::nullopt;
        // A wake-up does not end this wait; only the reply, the timeout or an error does.
        if (auto r = pump(until); !r) return std::unexpected(r.error());
    }
}

}  // namespace termkit::core
