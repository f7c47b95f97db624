#pragma once
// Environment variables of this process changed for one scope: the programs and functions
// under test read HOME, PATH, TZ and SSH_AUTH_SOCK from the environment.

#include <map>
#include <optional>
#include <string>

namespace fixtures {

class ScopedEnv {
public:
    // Sets each variable to its value, or unsets it when the value is empty. The scope may
    // change the variables further; destruction puts back what each held before.
    explicit ScopedEnv(const std::map<std::string, std::string>& values);
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv();

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace fixtures
