#pragma once
// The sort key of a node name: its full Unicode lower-case mapping.

#include <string>
#include <string_view>

namespace cofferlens::tree {

// Writes the lower-case form of valid UTF-8 `name` into `out` (replacing its content).
void lower_case(std::string_view name, std::string& out);

}  // namespace cofferlens::tree
