#pragma once
// Waiting for terminal input: polls the tty, the signal self-pipe and a wake-up descriptor that
// other threads use to interrupt the wait.

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

#include "support/result.hpp"
#include "termkit/core/decoder.hpp"
#include "termkit/core/event.hpp"
#include "termkit/core/rect.hpp"

namespace termkit::core {

// Wakes a waiting TtyInput from any thread (or a signal handler). Cheap to copy; stays valid
// after the TtyInput is gone (waking it then does nothing useful but is harmless).
class Waker {
public:
    void wake() const;

private:
    friend class TtyInput;
    struct Fd;
    explicit Waker(std::shared_ptr<const Fd> fd) : fd_(std::move(fd)) {}
    std::shared_ptr<const Fd> fd_;
};

// Terminal size as the kernel knows it.
support::Result<Size> terminal_size(int fd);

class TtyInput {
public:
    static support::Result<TtyInput> create(int tty_fd = 0, int size_fd = 1);

    // Waits up to `timeout` for an event. Nothing means the time ran out or a Waker woke us. A
    // termination signal (SIGTERM, SIGHUP, SIGINT, SIGQUIT) is an error "received SIGTERM" etc.,
    // so that a loop ends cleanly and restores the terminal; so is the end of input.
    support::Result<std::optional<Event>> wait(std::chrono::milliseconds timeout);
    Waker waker() const { return Waker(wake_); }

    // Whether SIGTSTP, or SIGCONT, arrived since the last call; a wait returns early for them.
    bool take_suspend_request() { return std::exchange(suspend_requested_, false); }
    bool take_continued() { return std::exchange(continued_, false); }

    // Sends a cursor position request and waits up to `timeout` for the reply; other events that
    // arrive meanwhile are kept for `wait`. Nothing when the terminal did not answer.
    support::Result<std::optional<Position>> query_cursor(int out_fd, std::chrono::milliseconds timeout);

private:
    TtyInput(int tty_fd, int size_fd, std::shared_ptr<const Waker::Fd> wake, Size size)
        : tty_fd_(tty_fd), size_fd_(size_fd), wake_(std::move(wake)), size_(size) {}
    // One poll round; appends decoded events to queue_.
    support::Result<bool> pump(std::chrono::steady_clock::time_point until);

    int tty_fd_;
    int size_fd_;
    std::shared_ptr<const Waker::Fd> wake_;
    Size size_;
    Decoder decoder_;
    std::deque<Event> queue_;
    bool suspend_requested_ = false;
    bool continued_ = false;
};

}  // namespace termkit::core
