#pragma once
// Making outside text safe inside a remote shell command and a find -name pattern.

#include <string>
#include <string_view>

namespace emberwick::sshclient {

// One shell word that stands for exactly `text`: '…' with each ' written as '\''.
std::string shellQuote(std::string_view text);

// `text` as a literal in a glob pattern: *, ?, [ and \ get a backslash.
std::string globEscape(std::string_view text);

}  // namespace emberwick::sshclient
