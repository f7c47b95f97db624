#pragma once
// The controlling terminal as the program loop's Terminal: the core's tty session (modes and
// their restore), its input decoder and signal wake-ups, plus a wake-up for worker threads.

#include <memory>

#include "termkit/elm/terminal.hpp"

namespace termkit::elm {

enum class MouseMode {
    None,
    CellMotion,  // presses, releases, wheel, and motion while a button is held; SGR encoding
};

struct TtyOptions {
    bool alternate_screen = false;
    MouseMode mouse = MouseMode::None;
};

// Puts the terminal into raw mode with the chosen modes; restored when the result is released.
support::Result<std::unique_ptr<Terminal>> openTty(const TtyOptions& options);

}  // namespace termkit::elm
