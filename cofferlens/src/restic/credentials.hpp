#pragma once
// Hides the credentials embedded in repository locations (and in restic's texts that quote
// them) before they are shown.

#include <string>
#include <string_view>

#include "cofferlens/src/envfile/repository.hpp"

namespace cofferlens::restic {

// In every "scheme://userinfo@…" part of `text` the user information is hidden: "user:pass"
// becomes "user:***", a user part without a colon (a token) becomes "***". The user
// information ends at the last '@' before the next "://", so a password holding '@' or '/'
// is hidden whole; an '@' later in a path is taken for the end of a password too, as hiding
// too much is the safe mistake. Texts without "://…@" come back unchanged.
std::string mask_credentials(std::string_view text);

// The repository as the screen shows it: the location with its credentials masked and, in
// brackets, where it comes from; or why there is none.
std::string shown_repository(const envfile::RepositorySource& source);

}  // namespace cofferlens::restic
