#pragma once
// Hides the credentials embedded in repository locations (and in restic's texts that quote
// them) before they are shown.

#include <string>
#include <string_view>

namespace cofferlens::restic {

// In every "scheme://userinfo@…" part of `text` the user information is hidden: "user:pass"
// becomes "user:***", a user part without a colon (a token) becomes "***". The user
// information ends at the last '@' before the next "://", so a password holding '@' or '/'
// is hidden whole; an '@' later in a path is taken for the end of a password too, as hiding
// too much is the safe mistake. Texts without "://…@" come back unchanged.
std::string mask_credentials(std::string_view text);

}  // namespace cofferlens::restic
