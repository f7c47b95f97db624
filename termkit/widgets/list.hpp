#pragma once
// A selectable list whose offset moves just enough to keep the selection in view.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "termkit/widgets/block.hpp"
#include "termkit/widgets/text.hpp"

namespace termkit::widgets {

struct ListItem {
    Text content;
    Style style;

    ListItem(Text t, Style s = {}) : content(std::move(t)), style(s) {}
    ListItem(Line l, Style s = {}) : content(std::move(l)), style(s) {}
    ListItem(const char* t, Style s = {}) : content(Line(t)), style(s) {}
    ListItem(std::string t, Style s = {}) : content(Line(std::move(t))), style(s) {}
    int height() const { return std::max(1, content.height()); }
};

struct ListState {
    std::optional<std::size_t> selected;
    std::size_t offset = 0;

    void select(std::optional<std::size_t> index) {
        selected = index;
        if (!index) offset = 0;
    }
};

class List {
public:
    explicit List(std::vector<ListItem> items) : items_(std::move(items)) {}

    List block(Block b) const {
        List c = *this;
        c.block_ = std::move(b);
        return c;
    }
    List style(Style s) const {
        List c = *this;
        c.style_ = s;
        return c;
    }
    // Layered over the whole selected row.
    List highlight_style(Style s) const {
        List c = *this;
        c.highlight_style_ = s;
        return c;
    }
    // Drawn before the selected row; its column exists only while something is selected.
    List highlight_symbol(std::string s) const {
        List c = *this;
        c.highlight_symbol_ = std::move(s);
        return c;
    }
    // Items kept visible above and below the selection when there is room.
    List scroll_padding(std::size_t n) const {
        List c = *this;
        c.scroll_padding_ = n;
        return c;
    }

    std::size_t size() const { return items_.size(); }
    void render(Rect area, Buffer& buf, ListState& state) const;
    void render(Rect area, Buffer& buf) const {
        ListState state;
        render(area, buf, state);
    }

private:
    // First and last (exclusive) item shown in `height` rows; adjusts `state`.
    std::pair<std::size_t, std::size_t> window(ListState& state, int height) const;

    std::vector<ListItem> items_;
    std::optional<Block> block_;
    Style style_;
    Style highlight_style_;
    std::string highlight_symbol_;
    std::size_t scroll_padding_ = 0;
};

}  // namespace termkit::widgets
