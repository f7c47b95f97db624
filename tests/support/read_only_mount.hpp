#pragma once
// Runs a program that sees one directory mounted read-only, so that even root cannot write
// there (file modes do not stop root, and CI runs as root): a private mount namespace with a
// read-only bind mount over the directory. `unshare -rm` (a user namespace) works for a normal
// user where the kernel allows it, and for root; plain `unshare -m` is the fall-back for root.

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace fixtures {

// The words to put before a command so that it runs with `dir` read-only; or, when neither
// form works on this machine, why not (for GTEST_SKIP).
std::variant<std::vector<std::string>, std::string> read_only_prefix(const std::string& dir);

// Words joined for `sh -c`, each single-quoted.
std::string shell_words(const std::vector<std::string>& words);

}  // namespace fixtures
