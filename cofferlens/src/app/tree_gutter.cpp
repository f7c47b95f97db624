/*
 * Derives which gutter columns the tree needs from the shown marks and the comparison, if any.
 */
#include "cofferlens/src/app/tree_gutter.hpp"

#include "cofferlens/src/app/marks.hpp"

namespace cofferlens::app {

TreeGutter tree_gutter(const App& app) {
    return {shown_marks(app) != nullptr, app.tree.has_value() && app.tree->comparison.has_value()};
}

}  // namespace cofferlens::app
