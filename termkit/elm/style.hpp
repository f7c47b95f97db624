#pragma once
// Style: how render() lays out and colours a block of text — bold, palette colours, padding,
// a fixed width and border sides drawn outside the block.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "termkit/elm/span_style.hpp"
#include "termkit/elm/styled_text.hpp"

namespace termkit::elm {

struct BorderGlyphs {
    std::string top, bottom, left, right;
    std::string topLeft, topRight, bottomLeft, bottomRight;
};

BorderGlyphs doubleBorderGlyphs();
BorderGlyphs singleBorderGlyphs();

struct BorderSides {
    bool top = true;
    bool right = true;
    bool bottom = true;
    bool left = true;
};

// A value type; every setter returns a changed copy, so shared styles are never modified.
class Style {
public:
    Style bold(bool on = true) const;
    Style foreground(std::uint8_t palette_index) const;
    Style background(std::uint8_t palette_index) const;
    Style border(BorderGlyphs glyphs, BorderSides sides = {}) const;
    Style borderForeground(std::uint8_t palette_index) const;
    Style padding(int vertical, int horizontal) const;
    Style padding(int top, int right, int bottom, int left) const;
    // Width of the block including padding, excluding the border; zero or less means none.
    Style width(int columns) const;

    const SpanStyle& textStyle() const { return text_; }
    int paddingTop() const { return pad_top_; }
    int paddingRight() const { return pad_right_; }
    int paddingBottom() const { return pad_bottom_; }
    int paddingLeft() const { return pad_left_; }
    std::optional<int> width() const;
    const std::optional<BorderGlyphs>& borderGlyphs() const { return glyphs_; }
    const BorderSides& borderSides() const { return sides_; }
    std::optional<std::uint8_t> borderColor() const { return border_fg_; }

private:
    SpanStyle text_;
    int pad_top_ = 0, pad_right_ = 0, pad_bottom_ = 0, pad_left_ = 0;
    int width_ = 0;
    std::optional<BorderGlyphs> glyphs_;
    BorderSides sides_;
    std::optional<std::uint8_t> border_fg_;
};

// With a width, lines longer than width - horizontal padding are wrapped at spaces where
// possible, otherwise inside a word. Bold and colours go to the text, spans keeping colours of
// their own; padding and the fill up to the block width take only the background; the border
// goes around the block.
StyledText render(const Style& style, const StyledText& text);
StyledText render(const Style& style, std::string_view raw);

}  // namespace termkit::elm
