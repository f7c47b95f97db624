/*
 * Pins the sizes that constraint splitting must give, first as plain lengths in a table, then as
 * rectangles. Sizes come from rounding the running edges rather than each segment, which is why
 * equal percentages can differ by a cell between totals.
 */
#include "termkit/widgets/layout.hpp"

#include <gtest/gtest.h>

namespace termkit::widgets {
namespace {

using C = Constraint;

// At 79, the edges 19.75, 55.3 and 79 round to 20, 55 and 79, giving 20, 35 and 24. The table also
// covers free space: with minimums 10 and 60 sharing 90, an even share of 45 is below 60, so that
// segment keeps 60 and the other gets 30. In the overflow row the segments ask for 121 of 100, and
// the minimum of 20 stays whole while the lengths give up 21.
TEST(LayoutTest, SizesFollowTheEdgeRoundingRule) {
    struct Case {
        const char* name;
        int total;
        std::vector<Constraint> constraints;
        std::vector<int> sizes;
    };
    const std::vector<Case> cases = {
        {"panes at 80", 80, {C::percentage(25), C::percentage(45), C::percentage(30)}, {20, 36, 24}},
        {"panes at 81", 81, {C::percentage(25), C::percentage(45), C::percentage(30)}, {20, 37, 24}},
        {"panes at 79", 79, {C::percentage(25), C::percentage(45), C::percentage(30)}, {20, 35, 24}},
        {"overflowing lengths", 100, {C::length(100), C::length(1), C::min(20)}, {79, 1, 20}},
        {"min takes the rest", 100, {C::min(25), C::length(25), C::length(25)}, {50, 25, 25}},
        {"a min above its share keeps it", 100, {C::min(10), C::min(60), C::length(10)}, {30, 60, 10}},
        {"percentages leave the rest", 10, {C::percentage(33), C::percentage(25)}, {3, 3}},
        {"percentages 33 50", 10, {C::percentage(33), C::percentage(50)}, {3, 5}},
        {"length min percentage", 80, {C::length(30), C::min(20), C::percentage(25)}, {30, 30, 20}},
        {"screen rows", 24, {C::min(3), C::length(1), C::length(1)}, {22, 1, 1}},
        {"tiny screen keeps the min", 4, {C::min(3), C::length(1), C::length(1)}, {3, 1, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_length(c.total, c.constraints), c.sizes) << c.name;
}

// Splits a screen into rows and then the first row into panes, as nested layouts do. The panes
// must inherit the row's height of 22, and each must start where the one before it ends.
TEST(LayoutTest, SplitsRectanglesInBothDirections) {
    Rect area{0, 0, 80, 24};
    auto rows = Layout::vertical({C::min(3), C::length(1), C::length(1)}).split(area);
    // Stops the test here on a wrong count, since the lines below index into the result.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (Rect{0, 0, 80, 22}));
    EXPECT_EQ(rows[1], (Rect{0, 22, 80, 1}));
    EXPECT_EQ(rows[2], (Rect{0, 23, 80, 1}));
    auto panes = Layout::horizontal({C::percentage(25), C::percentage(45), C::percentage(30)}).split(rows[0]);
    EXPECT_EQ(panes[0], (Rect{0, 0, 20, 22}));
    EXPECT_EQ(panes[1], (Rect{20, 0, 36, 22}));
    EXPECT_EQ(panes[2], (Rect{56, 0, 24, 22}));
}

// The minimum of 3 alone exceeds the 2 rows available, so the sizes add up to more than the area;
// the rectangles must still stay between rows 5 and 7.
TEST(LayoutTest, SegmentsNeverLeaveTheArea) {
    auto parts = Layout::vertical({C::min(3), C::length(1), C::length(1)}).split({5, 5, 10, 2});
    for (const auto& r : parts) {
        EXPECT_GE(r.y, 5);
        EXPECT_LE(r.bottom(), 7);
    }
}

}  // namespace
}  // namespace termkit::widgets
