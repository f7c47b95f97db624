/*
 * Plain integer geometry for cell areas, in which right and bottom edges lie just outside, so
 * neighbouring rectangles share an edge value but no cell.
 */
#pragma once
// A rectangle of cells: origin (column x, row y, 0-based) and size.

#include <algorithm>

namespace termkit::core {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    constexpr int left() const { return x; }
    constexpr int top() const { return y; }
    constexpr int right() const { return x + width; }    // exclusive
    constexpr int bottom() const { return y + height; }  // exclusive
    constexpr bool empty() const { return width <= 0 || height <= 0; }
    // False for every point when the rectangle is empty.
    constexpr bool contains(int cx, int cy) const { return cx >= x && cx < right() && cy >= y && cy < bottom(); }
    constexpr Rect intersection(const Rect& o) const {
        int l = std::max(x, o.x), t = std::max(y, o.y);
        int r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
        // {0,0,10,5} and {8,3,10,10} give {8,3,2,2}. Rectangles that do not overlap give a zero
        // width or height, never a negative one.
        return {l, t, std::max(0, r - l), std::max(0, b - t)};
    }
    constexpr bool operator==(const Rect&) const = default;
};

struct Position {
    int x = 0;
    int y = 0;
    constexpr bool operator==(const Position&) const = default;
};

struct Size {
    int width = 0;
    int height = 0;
    constexpr bool operator==(const Size&) const = default;
};

}  // namespace termkit::core
