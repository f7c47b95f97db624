#pragma once
// A terminal without a tty for tests and benchmarks: input is pushed by the caller, frames go
// into a model screen, and frames and bytes are counted.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

#include "termkit/core/screen_model.hpp"
#include "termkit/elm/terminal.hpp"

namespace termkit::elm {

class HeadlessTerminal : public Terminal {
public:
    explicit HeadlessTerminal(core::Size size);

    // Delivers an event as the tty would; a WindowSizeMsg also resizes the screen. Any thread.
    void push(TerminalEvent event);
    // Makes the next wait fail with `error`, as a termination signal does on a tty.
    void fail(support::Error error);

    core::Size size() const override;
    support::Result<std::vector<TerminalEvent>> wait(
        std::optional<std::chrono::steady_clock::time_point> deadline) override;
    void wake() override;
    support::Result<void> write(std::string_view bytes) override;

    // Frames written, their bytes, and what the screen shows now.
    std::size_t frames() const;
    std::size_t bytes() const;
    std::string row_text(int y) const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<TerminalEvent> events_;
    bool woken_ = false;
    std::optional<support::Error> failure_;
    core::Size size_;
    core::ScreenModel screen_;
    std::size_t frames_ = 0;
    std::size_t bytes_ = 0;
};

}  // namespace termkit::elm
