#pragma once
// The real terminal: the tty session (raw mode and the program's modes, restored when released),
// frames to standard output, events from standard input.

#include <memory>

#include "termkit/core/backend.hpp"
#include "termkit/core/input.hpp"
#include "termkit/core/tty.hpp"

namespace termkit::core {

class TtyBackend final : public Backend {
public:
    // Opens the session (see TtySession::open for its errors) and its input; the colour depth
    // comes from the environment (TERM, COLORTERM, NO_COLOR).
    static support::Result<std::unique_ptr<TtyBackend>> open(TtyOptions options = {});

    support::Result<Size> size() override;
    support::Result<void> write(std::string_view bytes) override;
    support::Result<std::optional<Event>> poll_event(std::chrono::milliseconds timeout) override;
    support::Result<std::optional<Position>> cursor_position(std::chrono::milliseconds timeout) override;
    void wake() override { waker_.wake(); }
    ColorDepth color_depth() const override { return depth_; }
    support::Result<void> set_bracketed_paste(bool on) override { return session_->set_bracketed_paste(on); }

private:
    TtyBackend(std::unique_ptr<TtySession> session, TtyInput input, ColorDepth depth)
        : session_(std::move(session)), input_(std::move(input)), waker_(input_.waker()), depth_(depth) {}
    std::unique_ptr<TtySession> session_;
    TtyInput input_;
    Waker waker_;
    ColorDepth depth_;
    std::optional<Event> held_;  // an event that came with a suspend or continue
};

}  // namespace termkit::core
