#pragma once
// Word wrapping of one line of clusters at a column width, for both drawing layers: each maps
// its own styled clusters to these and back.

#include <cstddef>
#include <span>
#include <vector>

#include "termkit/core/text.hpp"

namespace termkit::core {

// One wrapped line: the indices of the clusters it shows, in order.
using WrappedIndices = std::vector<std::size_t>;

// Wraps `clusters` at `width` columns; always at least one line (an empty one when `width` is
// below 1), and no line is wider than `width`. Lines break after white space where they can
// (the white-space code points except NBSP, plus ZWSP) and inside a word otherwise. With `trim`, white space at the
// start of every line is dropped; without, indentation is kept, and at a break the white space that fitted on the old
// line is dropped while the rest carries over. A cluster wider than `width` counts as one column: the caller shows it
// as "…" (too_wide).
std::vector<WrappedIndices> wrap(std::span<const Grapheme> clusters, int width, bool trim);

// Whether wrap counted this cluster as "…".
inline bool too_wide(const Grapheme& cluster, int width) { return cluster.width > width; }

}  // namespace termkit::core
