#pragma once
// The sort key of a node name: its full Unicode lower-case mapping.

#include <string>
#include <string_view>

namespace cofferlens::tree {

// Whether `name` has no capital ASCII letter and no byte above 0x7F: its own lower-case form.
bool is_lower_ascii(std::string_view name);

// Writes the lower-case form of valid UTF-8 `name` into `out` (replacing its content).
void lower_case(std::string_view name, std::string& out);

}  // namespace cofferlens::tree
