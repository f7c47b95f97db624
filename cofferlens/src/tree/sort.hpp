#pragma once
// The orders of a tree's children.

#include <string_view>

#include "cofferlens/src/tree/tree.hpp"

namespace cofferlens::tree {

// The order after `order` in the cycle name → size → time → name.
SortOrder next_order(SortOrder order);
std::string_view order_name(SortOrder order);

// Orders every child list of the tree and records the order. Ties keep the order of the
// insertion (for Name) or of the name (for Size and Time). The selection stays on its node.
void sort_tree(Tree& tree, SortOrder order);

}  // namespace cofferlens::tree
