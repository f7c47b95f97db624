#pragma once
// A frame around an area: borders, titles in the top or bottom border, a style for the area.

#include <cstdint>
#include <optional>
#include <vector>

#include "termkit/core/border.hpp"
#include "termkit/widgets/text.hpp"

namespace termkit::widgets {

enum class Borders : std::uint8_t { None = 0, Top = 1, Right = 2, Bottom = 4, Left = 8, All = 15 };
constexpr Borders operator|(Borders a, Borders b) {
    return static_cast<Borders>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr bool has(Borders set, Borders b) {
    return (static_cast<std::uint8_t>(set) & static_cast<std::uint8_t>(b)) != 0;
}

using core::BorderType;

struct Padding {
    int left = 0, right = 0, top = 0, bottom = 0;
};

class Block {
public:
    enum class TitlePosition { Top, Bottom };

    Block borders(Borders b) const {
        Block c = *this;
        c.borders_ = b;
        return c;
    }
    Block border_type(BorderType t) const {
        Block c = *this;
        c.type_ = t;
        return c;
    }
    Block border_style(Style s) const {
        Block c = *this;
        c.border_style_ = s;
        return c;
    }
    Block style(Style s) const {
        Block c = *this;
        c.style_ = s;
        return c;
    }
    Block padding(Padding p) const {
        Block c = *this;
        c.padding_ = p;
        return c;
    }
    // Titles are sanitised when drawn; they sit on the left or the right (a centred one is not
    // drawn), several on one side one border cell apart.
    Block title(Line t, Alignment a = Alignment::Left, TitlePosition p = TitlePosition::Top) const {
        Block c = *this;
        c.titles_.push_back({std::move(t), a, p});
        return c;
    }

    // The area inside the borders (a title row counts as a border row) and the padding.
    Rect inner(Rect area) const;
    void render(Rect area, Buffer& buf) const;

private:
    struct Title {
        Line line;
        Alignment alignment;
        TitlePosition position;
    };
    void render_titles(Rect area, Buffer& buf, TitlePosition position) const;

    Borders borders_ = Borders::None;
    BorderType type_ = BorderType::Plain;
    Style border_style_;
    Style style_;
    Padding padding_;
    std::vector<Title> titles_;
};

// What every widget draws first: its style layered over `area`, then its block, if it has one.
// Returns the area left for the content.
Rect render_block(const std::optional<Block>& block, const Style& style, Rect area, Buffer& buf);

}  // namespace termkit::widgets
