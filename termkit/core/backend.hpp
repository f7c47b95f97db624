#pragma once
// Where frames go and events come from: the real terminal or the headless test screen. Both
// toolkit layers (widgets and the elm runtime) draw through a Terminal over one of these.

#include <chrono>
#include <optional>
#include <string_view>

#include "support/result.hpp"
#include "termkit/core/color_depth.hpp"
#include "termkit/core/event.hpp"
#include "termkit/core/rect.hpp"

namespace termkit::core {

class Backend {
public:
    virtual ~Backend() = default;
    virtual support::Result<Size> size() = 0;
    // Writes the bytes of one frame in one go.
    virtual support::Result<void> write(std::string_view bytes) = 0;
    // Waits up to `timeout` for an event; nothing when none came or wake() was called. An error
    // ends the program: a failed read, the end of input, or a termination signal ("received
    // SIGTERM").
    virtual support::Result<std::optional<Event>> poll_event(std::chrono::milliseconds timeout) = 0;
    // Asks the terminal where the cursor is; nothing when it did not answer in time.
    virtual support::Result<std::optional<Position>> cursor_position(std::chrono::milliseconds timeout) = 0;
    // Makes a running or the next poll_event return. Safe from any thread.
    virtual void wake() = 0;
    // The colours the terminal shows; frames are encoded for it.
    virtual ColorDepth color_depth() const { return ColorDepth::Palette256; }
    // Bracketed paste: while on, pasted text arrives as one PasteEvent, never as keys.
    virtual support::Result<void> set_bracketed_paste(bool on) { return write(on ? "\x1b[?2004h" : "\x1b[?2004l"); }
};

}  // namespace termkit::core
