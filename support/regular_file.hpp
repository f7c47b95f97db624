#pragma once
// Reading a small local file that the user names (env files, known_hosts, key files) without
// being led into a FIFO that blocks, a device that never ends or a file that exhausts memory.

#include <cstddef>
#include <optional>
#include <string>

#include "support/result.hpp"

namespace support {

// The whole content of the file at `path`, nothing when it does not exist, or an error naming
// the file: not a regular file (FIFO, device, directory, socket — refused without blocking),
// larger than max_bytes, or unreadable. Symbolic links are followed, as OpenSSH does for
// ~/.ssh files; the check is made on what was opened.
Result<std::optional<std::string>> read_regular_file(const std::string& path, std::size_t max_bytes);

}  // namespace support
