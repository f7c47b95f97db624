#pragma once
// Full-screen mode for as long as the guard lives: raw input, the alternate screen and mouse
// reporting; released, it leaves raw mode first, then the alternate screen, then mouse reporting.

#include <memory>
#include <string_view>

#include "support/result.hpp"
#include "termkit/core/tty.hpp"

namespace cofferlens::main {

// Alternate screen on, then button, drag and all-motion reporting with the urxvt and SGR
// coordinate encodings.
inline constexpr std::string_view enter_full_screen =
    "\x1b[?1049h"
    "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1015h\x1b[?1006h";
inline constexpr std::string_view leave_full_screen =
    "\x1b[?1049l"
    "\x1b[?1006l\x1b[?1015l\x1b[?1003l\x1b[?1002l\x1b[?1000l";

class TerminalGuard {
public:
    static support::Result<TerminalGuard> create();

private:
    explicit TerminalGuard(std::unique_ptr<termkit::core::TtySession> session) : session_(std::move(session)) {}
    std::unique_ptr<termkit::core::TtySession> session_;
};

}  // namespace cofferlens::main
