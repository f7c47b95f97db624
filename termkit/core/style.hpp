#pragma once
// Colours, attributes and styles of terminal cells.

#include <cstdint>
#include <optional>

namespace termkit::core {

// The terminal's default colour or an entry of the 256-colour palette (xterm numbering).
class Color {
public:
    constexpr Color() = default;
    static constexpr Color palette(std::uint8_t index) { return Color(index); }

    constexpr bool is_default() const { return value_ < 0; }
    // Palette index; only meaningful when !is_default().
    constexpr std::uint8_t index() const { return static_cast<std::uint8_t>(value_); }

    constexpr bool operator==(const Color&) const = default;

private:
    explicit constexpr Color(std::uint8_t index) : value_(index) {}
    std::int16_t value_ = -1;
};

// Bit set of SGR attributes.
enum class Attr : std::uint8_t {
    None = 0,
    Bold = 1 << 0,
    Dim = 1 << 1,
    Italic = 1 << 2,
    Underline = 1 << 3,
    Blink = 1 << 4,
    Reverse = 1 << 5,
    Hidden = 1 << 6,
    Strikethrough = 1 << 7,
};

constexpr Attr operator|(Attr a, Attr b) {
    return static_cast<Attr>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr Attr operator&(Attr a, Attr b) {
    return static_cast<Attr>(static_cast<std::uint8_t>(a) & static_cast<std::uint8_t>(b));
}
constexpr Attr operator~(Attr a) { return static_cast<Attr>(~static_cast<std::uint8_t>(a)); }
constexpr Attr& operator|=(Attr& a, Attr b) { return a = a | b; }
constexpr bool has(Attr set, Attr a) { return (set & a) != Attr::None; }

// A change to apply to cells: unset colours keep what the cell has, `attrs` are added and
// `remove` taken away. Writing a style over a cell therefore layers it, so text drawn inside a
// coloured block keeps the block's background.
struct Style {
    std::optional<Color> fg;
    std::optional<Color> bg;
    Attr attrs = Attr::None;
    Attr remove = Attr::None;

    constexpr Style with_fg(Color c) const {
        Style s = *this;
        s.fg = c;
        return s;
    }
    constexpr Style with_bg(Color c) const {
        Style s = *this;
        s.bg = c;
        return s;
    }
    constexpr Style with(Attr a) const {
        Style s = *this;
        s.attrs |= a;
        s.remove = s.remove & ~a;
        return s;
    }
    constexpr Style bold() const { return with(Attr::Bold); }

    // `other` layered over this style.
    constexpr Style patch(const Style& other) const {
        Style s = *this;
        if (other.fg) s.fg = other.fg;
        if (other.bg) s.bg = other.bg;
        s.attrs = (s.attrs & ~other.remove) | other.attrs;
        s.remove = (s.remove & ~other.attrs) | other.remove;
        return s;
    }

    constexpr bool operator==(const Style&) const = default;
};

// The resolved look of one cell.
struct Pen {
    Color fg;
    Color bg;
    Attr attrs = Attr::None;

    constexpr Pen apply(const Style& style) const {
        return {style.fg.value_or(fg), style.bg.value_or(bg), (attrs & ~style.remove) | style.attrs};
    }
    constexpr bool operator==(const Pen&) const = default;
};

}  // namespace termkit::core
