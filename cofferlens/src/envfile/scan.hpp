#pragma once
// Finding the env files: hidden regular files in the env directory and in its hidden
// subdirectories (one level down).

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "cofferlens/src/envfile/env_file.hpp"
#include "support/result.hpp"

namespace cofferlens::envfile {

// Longest env file read; a larger one is skipped.
inline constexpr std::size_t max_env_file_bytes = 1024 * 1024;

struct ScanResult {
    std::vector<EnvFile> files;        // sorted by name (byte-wise, stable), possibly none
    std::vector<std::string> skipped;  // "PATH: why" for each hidden candidate that was not read
};

// The parsed env files; or the I/O error that made the env directory itself unreadable.
// Candidates that are not regular files (a FIFO or device is refused without opening it),
// larger than max_env_file_bytes, unreadable or not UTF-8 are skipped and named; symbolic
// links, names that are not UTF-8 and unreadable subdirectories are passed over silently.
support::Result<ScanResult> scan(const std::filesystem::path& env_dir);

}  // namespace cofferlens::envfile
