#pragma once
// Splits a rectangle into rows or columns by constraints, without a solver: base sizes, then the
// free space shared among Min segments (or left at the end), or the overflow taken from
// Percentage, then Length segments; edges are rounded, so sizes always add up.

#include <vector>

#include "termkit/core/rect.hpp"

namespace termkit::widgets {

using core::Rect;

struct Constraint {
    enum class Kind { Length, Percentage, Min };
    Kind kind;
    int a = 0;

    static constexpr Constraint length(int n) { return {Kind::Length, n}; }
    static constexpr Constraint percentage(int p) { return {Kind::Percentage, p}; }
    static constexpr Constraint min(int n) { return {Kind::Min, n}; }
};

enum class Direction { Horizontal, Vertical };

// Sizes of the segments of a length `total`; they sum to `total` unless Min segments alone
// exceed it.
std::vector<int> split_length(int total, const std::vector<Constraint>& constraints);

class Layout {
public:
    Layout(Direction direction, std::vector<Constraint> constraints)
        : direction_(direction), constraints_(std::move(constraints)) {}
    static Layout vertical(std::vector<Constraint> c) { return Layout(Direction::Vertical, std::move(c)); }
    static Layout horizontal(std::vector<Constraint> c) { return Layout(Direction::Horizontal, std::move(c)); }

    std::vector<Rect> split(const Rect& area) const;

private:
    Direction direction_;
    std::vector<Constraint> constraints_;
};

}  // namespace termkit::widgets
