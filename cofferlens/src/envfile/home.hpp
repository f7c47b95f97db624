#pragma once
// The user's home directory and the `~` shorthand for it.

#include <filesystem>
#include <optional>
#include <string_view>

namespace cofferlens::envfile {

// $HOME when set and not empty, else the password database's entry for this user.
std::optional<std::filesystem::path> home_directory();

// "~" and "~/rest" relative to the home directory; anything else unchanged.
std::filesystem::path expand_tilde(std::string_view text);

}  // namespace cofferlens::envfile
