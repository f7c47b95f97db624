#pragma once
// Making outside text safe inside a remote shell command and a find -name pattern, the rule
// for the log path that every remote command gets, and the wrapper every command runs in.

#include <string>
#include <string_view>

namespace emberwick::sshclient {

// One shell word that stands for exactly `text`: '…' with each ' written as '\''.
std::string shellQuote(std::string_view text);

// The log path as remote commands get it. The remote shell starts in the user's home, so a
// relative path (or one starting with "~/") becomes "./…" there: the same file for every
// command, and a word that can never be read as an option even where "--" is not understood.
std::string remotePath(std::string_view path);

// The command so wrapped that it ends, with everything it started, when its SSH session ends.
std::string endsWithTheSession(const std::string& command);

// `text` as a literal in a glob pattern: *, ?, [ and \ get a backslash.
std::string globEscape(std::string_view text);

}  // namespace emberwick::sshclient
