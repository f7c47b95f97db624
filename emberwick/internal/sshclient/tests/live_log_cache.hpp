#pragma once
// The product keeps the history cache of a live log in /tmp/emberwick-UID on the server, which in
// tests is this machine; this removes what a test's log left there.

#include <unistd.h>

#include <filesystem>
#include <string>

#include "emberwick/internal/sshclient/aggregation_script.hpp"

namespace emberwick::sshclient::tests {

class RemovesLiveLogCache {
public:
    explicit RemovesLiveLogCache(const std::string& logPath)
        : stem_("/tmp/emberwick-" + std::to_string(geteuid()) + "/emberwick_" + cacheKey(logPath)) {}
    RemovesLiveLogCache(const RemovesLiveLogCache&) = delete;
    RemovesLiveLogCache& operator=(const RemovesLiveLogCache&) = delete;
    ~RemovesLiveLogCache() {
        std::error_code ignored;
        std::filesystem::remove(stem_ + ".cache", ignored);
        std::filesystem::remove(stem_ + ".marker", ignored);
    }

private:
    std::string stem_;
};

}  // namespace emberwick::sshclient::tests
