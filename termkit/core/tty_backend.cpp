/*
 * Joins the terminal session, the input reader and the colour depth into one backend. Output goes
 * straight to the session, while poll_event reads the input and also drives the session's suspend
 * and resume, reporting each as a ResumeEvent. An ordinary event that arrived in the same wait is
 * parked in held_ and returned by the next poll.
 */
#include "termkit/core/tty_backend.hpp"

namespace termkit::core {

support::Result<std::unique_ptr<TtyBackend>> TtyBackend::open(TtyOptions options) {
    auto session = TtySession::open(std::move(options));
    if (!session) return std::unexpected(session.error());
    auto input = TtyInput::create(TtySession::input_fd, TtySession::output_fd);
    // Returning here destroys the open session, which restores the terminal.
    if (!input) return std::unexpected(support::wrap("terminal input", input.error()));
    const ColorDepth depth = detect_color_depth(TerminalEnvironment::of_process());
    return std::unique_ptr<TtyBackend>(new TtyBackend(std::move(*session), std::move(*input), depth));
}

support::Result<Size> TtyBackend::size() {
    auto size = terminal_size(TtySession::output_fd);
    // A terminal that does not know its size (a bare pty) is taken as 80x24, the size terminals open with.
    if (size && (size->width <= 0 || size->height <= 0)) return Size{80, 24};
    return size;
}

support::Result<void> TtyBackend::write(std::string_view bytes) { return session_->write(bytes); }

support::Result<std::optional<Event>> TtyBackend::poll_event(std::chrono::milliseconds timeout) {
    if (held_) return std::exchange(held_, std::nullopt);
    auto event = input_.wait(timeout);
    if (!event) return event;
    // Raw mode turns off the terminal's own Ctrl-Z, so the key suspends as SIGTSTP does.
    const auto* key = *event ? std::get_if<KeyEvent>(&**event) : nullptr;
    // The modifiers must be exactly Ctrl, so the key with a further modifier is delivered as an
    // ordinary event.
    const bool ctrl_z = key && key->code == KeyCode::Char && key->ch == U'z' && key->mods == Mod::Ctrl;
    if (ctrl_z || input_.take_suspend_request()) {
        // Ctrl-Z itself is used up by the suspension; if the wait produced no event, held_ stays
        // empty.
        if (!ctrl_z) held_ = std::move(*event);
        if (auto suspended = session_->suspend(); !suspended) return std::unexpected(suspended.error());
        return ResumeEvent{};
    }
    if (input_.take_continued()) {
        // Kept before resuming, so the event is not lost even if setting the modes fails.
        held_ = std::move(*event);
        if (auto resumed = session_->resume(); !resumed) return std::unexpected(resumed.error());
        return ResumeEvent{};
    }
    return event;
}

support::Result<std::optional<Position>> TtyBackend::cursor_position(std::chrono::milliseconds timeout) {
    return input_.query_cursor(TtySession::output_fd, timeout);
}

}  // namespace termkit::core
