#pragma once
// emberwick keeps the history caches in /tmp/emberwick-UID on the server, which in tests is
// this machine; this names a log's cache files and removes what a test's log left there.

#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace emberwick::sshclient::tests {

// The cache file of `path` in `cacheDir`: the format's version, "-" and the path's bytes in hex.
inline std::string cacheStem(const std::string& cacheDir, const std::string& path, const std::string& version = "v3") {
    constexpr std::string_view digits = "0123456789abcdef";
    std::string stem = cacheDir + "/" + version + "-";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        stem += digits[byte >> 4];
        stem += digits[byte & 15];
    }
    return stem;
}

class RemovesLiveLogCache {
public:
    explicit RemovesLiveLogCache(const std::string& logPath)
        : stem_(cacheStem("/tmp/emberwick-" + std::to_string(geteuid()), logPath)) {}
    RemovesLiveLogCache(const RemovesLiveLogCache&) = delete;
    RemovesLiveLogCache& operator=(const RemovesLiveLogCache&) = delete;
    ~RemovesLiveLogCache() {
        std::error_code ignored;
        std::filesystem::remove(stem_, ignored);
    }

private:
    std::string stem_;
};

}  // namespace emberwick::sshclient::tests
