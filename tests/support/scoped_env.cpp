/*
 * Applies a map of environment changes on construction, first noting each variable's earlier
 * state, set or absent, so that destruction can put it back.
 */
#include "tests/support/scoped_env.hpp"

#include <cstdlib>

namespace fixtures {

ScopedEnv::ScopedEnv(const std::map<std::string, std::string>& values) {
    for (const auto& [name, value] : values) {
        const char* old = std::getenv(name.c_str());
        // Copied into a string before the change below, because setenv may invalidate the pointer
        // getenv returned.
        saved_[name] = old == nullptr ? std::nullopt : std::optional<std::string>(old);
        if (value.empty()) {
            unsetenv(name.c_str());
        } else {
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
}

ScopedEnv::~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
}

}  // namespace fixtures
