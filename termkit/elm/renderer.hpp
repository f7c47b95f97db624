#pragma once
// Paints a view full-screen and turns it into the bytes that change only what changed.

#include <string>

#include "termkit/core/buffer.hpp"
#include "termkit/core/encoder.hpp"
#include "termkit/elm/styled_text.hpp"

namespace termkit::elm {

// Paints `view` from the top-left corner into `frame` (cleared first): when the view has more
// lines than the frame has rows its last lines are shown, and every line is cut at the width.
void paint(const StyledText& view, core::Buffer& frame);

class Renderer {
public:
    // The terminal now has this size; the next frame redraws everything.
    void resize(core::Size size);
    // The bytes that bring the terminal from the last frame to `view`; empty when nothing
    // changed.
    const std::string& frame(const StyledText& view);
    const core::Buffer& shown() const { return back_; }

private:
    core::Buffer back_;
    core::Encoder encoder_;
    std::string bytes_;
};

}  // namespace termkit::elm
