#pragma once
// Resets an area of the frame to blank default cells, so a popup drawn next hides what is below.

#include "termkit/core/buffer.hpp"

namespace termkit::widgets {

struct Clear {
    void render(core::Rect area, core::Buffer& buf) const { buf.clear(area); }
};

}  // namespace termkit::widgets
