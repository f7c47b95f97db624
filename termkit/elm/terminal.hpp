#pragma once
// What the program loop needs from a terminal: its size, input events, a wake-up that other
// threads can trigger, and a place to write frames. The tty and the headless test terminal
// provide it.

#include <chrono>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "support/result.hpp"
#include "termkit/core/rect.hpp"
#include "termkit/elm/messages.hpp"

namespace termkit::elm {

using TerminalEvent = std::variant<KeyMsg, MouseMsg, WindowSizeMsg>;

class Terminal {
public:
    virtual ~Terminal() = default;
    virtual core::Size size() const = 0;
    // Waits until input arrives, wake() is called or the deadline passes (none: no deadline) and
    // returns the events read so far, possibly none. An error ends the program: a failed read, the
    // end of input, or a termination signal ("received SIGTERM").
    virtual support::Result<std::vector<TerminalEvent>> wait(
        std::optional<std::chrono::steady_clock::time_point> deadline) = 0;
    // Makes a running or the next wait() return. Safe from any thread.
    virtual void wake() = 0;
    // Writes one frame's bytes.
    virtual support::Result<void> write(std::string_view bytes) = 0;
};

}  // namespace termkit::elm
