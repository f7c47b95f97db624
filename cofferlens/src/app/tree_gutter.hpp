#pragma once
// The columns drawn before the tree rows' indentation, so a row's arrow can be found.

#include "cofferlens/src/app/app.hpp"

namespace cofferlens::app {

// Two columns for the Space marks while the shown snapshot has any, then two for the change
// markers while a comparison is shown.
struct TreeGutter {
    bool marks = false;
    bool changes = false;

    int width() const { return (marks ? 2 : 0) + (changes ? 2 : 0); }
};

TreeGutter tree_gutter(const App& app);

}  // namespace cofferlens::app
