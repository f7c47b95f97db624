#pragma once
// One frame being drawn: its area, its buffer, and where the cursor should be shown.

#include <optional>

#include "termkit/core/buffer.hpp"
#include "termkit/core/rect.hpp"

namespace termkit::core {

class Frame {
public:
    explicit Frame(Buffer& buffer) : buffer_(buffer) {}

    Rect area() const { return buffer_.area(); }
    Buffer& buffer() { return buffer_; }

    template <typename Widget>
    void render_widget(const Widget& widget, Rect area) {
        widget.render(area.intersection(buffer_.area()), buffer_);
    }
    template <typename Widget, typename State>
    void render_stateful_widget(const Widget& widget, Rect area, State& state) {
        widget.render(area.intersection(buffer_.area()), buffer_, state);
    }

    // Shows the cursor at (x, y) after this frame; without a call the cursor stays hidden.
    void set_cursor_position(Position position) { cursor_ = position; }
    void set_cursor_position(int x, int y) { cursor_ = Position{x, y}; }
    std::optional<Position> cursor_position() const { return cursor_; }

private:
    Buffer& buffer_;
    std::optional<Position> cursor_;
};

}  // namespace termkit::core
