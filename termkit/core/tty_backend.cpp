#include "termkit/core/tty_backend.hpp"

#include <unistd.h>

#include "termkit/core/tty.hpp"

namespace termkit::core {

support::Result<TtyBackend> TtyBackend::create() {
    if (!isatty(TtySession::output_fd)) return support::fail("standard output is not a terminal");
    auto input = TtyInput::create(TtySession::input_fd, TtySession::output_fd);
    if (!input) return std::unexpected(input.error());
    return TtyBackend(std::move(*input));
}

support::Result<Size> TtyBackend::size() { return terminal_size(TtySession::output_fd); }

support::Result<void> TtyBackend::write(std::string_view bytes) { return write_all(TtySession::output_fd, bytes); }

support::Result<std::optional<Event>> TtyBackend::poll_event(std::chrono::milliseconds timeout) {
    return input_.wait(timeout);
}

support::Result<std::optional<Position>> TtyBackend::cursor_position(std::chrono::milliseconds timeout) {
    return input_.query_cursor(TtySession::output_fd, timeout);
}

}  // namespace termkit::core
