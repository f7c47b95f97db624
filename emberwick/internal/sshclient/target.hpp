#pragma once
// Splitting the "user@host" target of the command line.

#include <string>
#include <string_view>

#include "support/result.hpp"

namespace emberwick::sshclient {

struct Target {
    std::string user;
    std::string host;  // may be empty or contain further '@'
};

// Splits at the first '@'; fails with "invalid target %q — expected user@host" without one.
support::Result<Target> parseTarget(std::string_view target);

}  // namespace emberwick::sshclient
