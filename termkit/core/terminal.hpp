#pragma once
// The full-screen terminal object: the back buffer and the diff encoder over a backend. Draws
// frames through a callback and sends only the cells that changed; owns cursor visibility and
// shows the cursor again when released. The widgets and the elm runtime both draw through it.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "support/result.hpp"
#include "termkit/core/backend.hpp"
#include "termkit/core/encoder.hpp"
#include "termkit/core/frame.hpp"

namespace termkit::core {

class Terminal {
public:
    // The backend must outlive the terminal.
    explicit Terminal(Backend& backend, bool synchronized_output = true)
        : backend_(backend), encoder_(synchronized_output, backend.color_depth()) {}
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Adapts the buffers to the terminal size, lets `render` fill a fresh frame, writes what
    // changed in one write and sets the cursor (hidden unless the frame placed it).
    support::Result<void> draw(const std::function<void(Frame&)>& render);
    // Full clear: asks the terminal for the cursor position (up to `reply_timeout`), clears the
    // screen, puts the cursor back (home when the terminal did not answer) and flushes; the next
    // frame draws everything.
    support::Result<void> clear(std::chrono::milliseconds reply_timeout = std::chrono::milliseconds(1000));
    // The next frame redraws the whole screen (after another program used the terminal).
    void invalidate() {
        encoder_.invalidate();
        encoder_.forget_cursor();
    }

    // The backend's next event; after a ResumeEvent the next frame redraws everything.
    support::Result<std::optional<Event>> poll_event(std::chrono::milliseconds timeout) {
        auto event = backend_.poll_event(timeout);
        if (event && *event && std::holds_alternative<ResumeEvent>(**event)) invalidate();
        return event;
    }
    support::Result<Size> size() { return backend_.size(); }
    // The frame drawn last.
    const Buffer& current() const { return encoder_.front(); }
    Backend& backend() { return backend_; }

private:
    Backend& backend_;
    Encoder encoder_;
    Buffer back_;
    std::string out_;
    bool drawn_ = false;
};

}  // namespace termkit::core
