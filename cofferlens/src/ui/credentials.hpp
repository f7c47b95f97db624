#pragma once
// Hides passwords embedded in repository locations before they are shown.

#include <string>
#include <string_view>

namespace cofferlens::ui {

// Every "scheme://user:password@host" part of `location` becomes "scheme://user:***@host".
// Locations without a password in a URL come back unchanged.
std::string mask_credentials(std::string_view location);

}  // namespace cofferlens::ui
