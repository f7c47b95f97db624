#pragma once
// The real terminal: frames to standard output, events from standard input.

#include "termkit/core/backend.hpp"
#include "termkit/core/input.hpp"

namespace termkit::core {

class TtyBackend final : public Backend {
public:
    // Fails when standard output is not a terminal.
    static support::Result<TtyBackend> create();

    support::Result<Size> size() override;
    support::Result<void> write(std::string_view bytes) override;
    support::Result<std::optional<Event>> poll_event(std::chrono::milliseconds timeout) override;
    support::Result<std::optional<Position>> cursor_position(std::chrono::milliseconds timeout) override;

    // Interrupts a poll_event from another thread.
    Waker waker() const { return input_.waker(); }

private:
    explicit TtyBackend(TtyInput input) : input_(std::move(input)) {}
    TtyInput input_;
};

}  // namespace termkit::core
