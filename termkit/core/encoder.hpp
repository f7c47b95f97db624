#pragma once
// Turns the difference between what the terminal shows and the next frame into bytes.

#include <optional>
#include <string>

#include "termkit/core/buffer.hpp"
#include "termkit/core/color_depth.hpp"
#include "termkit/core/rect.hpp"

namespace termkit::core {

class Encoder {
public:
    // Colours are brought down to `depth` as they are encoded.
    explicit Encoder(bool synchronized_output = true, ColorDepth depth = ColorDepth::Palette256)
        : sync_(synchronized_output), depth_(depth) {}

    // The screen content is unknown (start, resize, resume, another program wrote to it): the
    // next frame clears the screen and draws everything.
    void invalidate();
    // The screen was just cleared by someone else and the cursor is at an unknown place.
    void assume_cleared(Size size);
    // Cursor visibility is unknown (another program used the terminal): state it again.
    void forget_cursor();

    // Appends to `out` the bytes that turn the screen into `back`, then remembers `back` as
    // shown. `cursor` is where to show the cursor; nothing keeps it hidden. Appends nothing when
    // nothing changed.
    void encode(const Buffer& back, std::optional<Position> cursor, std::string& out);

    const Buffer& front() const { return front_; }
    bool cursor_shown() const { return cursor_visible_ == Visibility::Shown; }

private:
    enum class Visibility { Unknown, Hidden, Shown };
    void move_to(const Buffer& back, int x, int y, std::string& out);
    void set_pen(const Pen& pen, std::string& out);
    void write_pen(const Pen& pen, std::string& out);
    void encode_row(const Buffer& back, int y, std::string& out);

    bool sync_;
    ColorDepth depth_;
    Buffer front_;
    bool front_known_ = false;
    std::optional<Pen> pen_;
    std::optional<Position> cursor_;
    Visibility cursor_visible_ = Visibility::Unknown;
};

}  // namespace termkit::core
