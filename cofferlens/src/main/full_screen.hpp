#pragma once
// The terminal in full-screen mode for as long as the backend lives: raw input, the alternate
// screen and mouse reporting; released, it leaves raw mode first, then the alternate screen, then
// mouse reporting.

#include <memory>
#include <string_view>

#include "support/result.hpp"
#include "termkit/core/tty_backend.hpp"

namespace cofferlens::main {

// Alternate screen on, then button, drag and all-motion reporting with the urxvt and SGR
// coordinate encodings.
inline constexpr std::string_view enter_full_screen =
    "\x1b[?1049h"
    "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1015h\x1b[?1006h";
inline constexpr std::string_view leave_full_screen =
    "\x1b[?1049l"
    "\x1b[?1006l\x1b[?1015l\x1b[?1003l\x1b[?1002l\x1b[?1000l";

support::Result<std::unique_ptr<termkit::core::TtyBackend>> open_full_screen();

}  // namespace cofferlens::main
