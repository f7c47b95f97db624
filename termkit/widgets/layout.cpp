/*
 * Divides a length among constraints and turns the parts into rectangles. split_length() first
 * gives each segment its wanted size as a fraction, then shares out spare space or takes back what
 * is too much, and only at the end rounds to whole cells. Layout::split() lays the results along
 * its direction and clips them to the area.
 */
#include "termkit/widgets/layout.hpp"

#include <algorithm>
#include <cmath>

namespace termkit::widgets {
namespace {

using Kind = Constraint::Kind;

// Only Min segments grow into free space, all with equal weight.
double weight(const Constraint& c) { return c.kind == Kind::Min ? 1 : 0; }

void share_free_space(const std::vector<Constraint>& cs, std::vector<double>& sizes, double free) {
    std::vector<bool> active(cs.size());
    double pool = free;
    bool any = false;
    for (std::size_t i = 0; i < cs.size(); ++i) {
        if (weight(cs[i]) > 0) {
            active[i] = true;
            // The Min sizes join the pool, so these segments are evened out instead of each
            // gaining the same extra: Min 2 and Min 6 in 20 have 12 free, a pool of 20, and get 10
            // each.
            pool += sizes[i];
            any = true;
        }
    }
    if (!any) return;  // the space stays after the last segment
    while (true) {
        double total_weight = 0;
        for (std::size_t i = 0; i < cs.size(); ++i)
            if (active[i]) total_weight += weight(cs[i]);
        if (total_weight <= 0) return;
        bool fixed_one = false;
        for (std::size_t i = 0; i < cs.size(); ++i) {
            if (!active[i] || cs[i].kind != Kind::Min) continue;
            if (pool * weight(cs[i]) / total_weight < cs[i].a) {
                sizes[i] = cs[i].a;
                pool -= cs[i].a;
                active[i] = false;
                fixed_one = true;
            }
        }
        // A segment held at its minimum changes both pool and weight, so the shares are worked out
        // again. Such a round retires at least one segment, so the loop ends.
        if (fixed_one) continue;
        for (std::size_t i = 0; i < cs.size(); ++i)
            if (active[i]) sizes[i] = pool * weight(cs[i]) / total_weight;
        return;
    }
}

// Percentages give way first, then lengths; Min segments are not cut. A 50% and a Length 8 in 10
// want 5 and 8, so the deficit of 3 leaves 2 and 8.
void take_overflow(const std::vector<Constraint>& cs, std::vector<double>& sizes, double deficit) {
    auto in_class = [](Kind k, int cls) {
        switch (cls) {
            case 0: return k == Kind::Percentage;
            default: return k == Kind::Length;
        }
    };
    for (int cls = 0; cls < 2 && deficit > 0; ++cls) {
        double total = 0;
        for (std::size_t i = 0; i < cs.size(); ++i)
            if (in_class(cs[i].kind, cls)) total += sizes[i];
        if (total <= 0) continue;
        double cut = std::min(deficit, total);
        for (std::size_t i = 0; i < cs.size(); ++i)
            if (in_class(cs[i].kind, cls)) sizes[i] -= sizes[i] * cut / total;
        deficit -= cut;
    }
}

}  // namespace

std::vector<int> split_length(int total, const std::vector<Constraint>& cs) {
    std::vector<double> sizes(cs.size());
    double length = std::max(0, total);
    for (std::size_t i = 0; i < cs.size(); ++i) {
        const Constraint& c = cs[i];
        switch (c.kind) {
            case Kind::Length:
            case Kind::Min: sizes[i] = std::max(0, c.a); break;
            case Kind::Percentage: sizes[i] = length * std::max(0, c.a) / 100.0; break;
        }
    }
    double sum = 0;
    for (double s : sizes) sum += s;
    double free = length - sum;
    if (free > 0) share_free_space(cs, sizes, free);
    if (free < 0) take_overflow(cs, sizes, -free);

    std::vector<int> widths(cs.size());
    double position = 0;
    int edge = 0;
    for (std::size_t i = 0; i < cs.size(); ++i) {
        position += sizes[i];
        // Rounds the running edge, not each size, so that errors do not add up: three equal shares
        // of 10 have edges 3, 7 and 10, giving 3, 4 and 3, where rounding each would lose a cell.
        int next = static_cast<int>(std::round(position));
        widths[i] = next - edge;
        edge = next;
    }
    return widths;
}

std::vector<Rect> Layout::split(const Rect& area) const {
    bool horizontal = direction_ == Direction::Horizontal;
    std::vector<int> sizes = split_length(horizontal ? area.width : area.height, constraints_);
    std::vector<Rect> out;
    out.reserve(sizes.size());
    int offset = 0;
    int limit = horizontal ? area.width : area.height;
    for (int size : sizes) {
        int start = std::min(offset, limit);
        // Min segments can still add up to more than the area, so later ones are cut or left
        // empty: two of Min 8 in 10 get 8 and 2.
        int len = std::clamp(size, 0, limit - start);
        out.push_back(horizontal ? Rect{area.x + start, area.y, len, area.height}
                                 : Rect{area.x, area.y + start, area.width, len});
        offset += size;
    }
    return out;
}

}  // namespace termkit::widgets
