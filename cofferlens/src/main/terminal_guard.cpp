#include "cofferlens/src/main/terminal_guard.hpp"

namespace cofferlens::main {

support::Result<TerminalGuard> TerminalGuard::create() {
    termkit::core::TtyOptions options;
    options.enter = std::string(enter_full_screen);
    options.exit = std::string(leave_full_screen);
    options.restore_termios_first = true;
    auto session = termkit::core::TtySession::open(std::move(options));
    if (!session) return std::unexpected(session.error());
    return TerminalGuard(std::move(*session));
}

}  // namespace cofferlens::main
