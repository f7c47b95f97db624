#pragma once
// Lines of styled text in an area, optionally word-wrapped, aligned and scrolled.

#include <optional>

#include "termkit/widgets/block.hpp"
#include "termkit/widgets/text.hpp"

namespace termkit::widgets {

struct Wrap {
    bool trim = false;  // drop the leading whitespace of continuation lines
};

class Paragraph {
public:
    explicit Paragraph(Text text) : text_(std::move(text)) {}

    Paragraph block(Block b) const {
        Paragraph c = *this;
        c.block_ = std::move(b);
        return c;
    }
    Paragraph style(Style s) const {
        Paragraph c = *this;
        c.style_ = s;
        return c;
    }
    Paragraph wrap(Wrap w) const {
        Paragraph c = *this;
        c.wrap_ = w;
        return c;
    }
    Paragraph alignment(Alignment a) const {
        Paragraph c = *this;
        c.alignment_ = a;
        return c;
    }
    // Skips `rows` (wrapped) lines and, without wrapping, `columns` columns.
    Paragraph scroll(int rows, int columns = 0) const {
        Paragraph c = *this;
        c.scroll_rows_ = rows;
        c.scroll_columns_ = columns;
        return c;
    }

    void render(Rect area, Buffer& buf) const;

private:
    std::vector<std::vector<StyledGrapheme>> layout_lines(int width, std::vector<Alignment>& align) const;

    Text text_;
    std::optional<Block> block_;
    Style style_;
    std::optional<Wrap> wrap_;
    Alignment alignment_ = Alignment::Left;
    int scroll_rows_ = 0;
    int scroll_columns_ = 0;
};

}  // namespace termkit::widgets
