#pragma once
// The look of one span of styled text: bold and palette colours (none = terminal default).
// Kept to what styles can name; the renderer turns it into the core's cell style.

#include <cstdint>
#include <optional>

namespace termkit::elm {

struct SpanStyle {
    bool bold = false;
    std::optional<std::uint8_t> fg;
    std::optional<std::uint8_t> bg;
    bool reverse = false;  // marks the stand-ins the sanitiser put for control characters

    // This style with every attribute it leaves unset taken from `outer`, so an inner span keeps
    // its own colours inside a block that colours the rest.
    SpanStyle over(const SpanStyle& outer) const {
        return {bold || outer.bold, fg ? fg : outer.fg, bg ? bg : outer.bg, reverse || outer.reverse};
    }

    bool operator==(const SpanStyle&) const = default;
};

}  // namespace termkit::elm
