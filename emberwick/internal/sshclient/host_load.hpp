#pragma once
// Reading the host's memory and CPU figures from /proc/meminfo and /proc/stat text.

#include <cstdint>
#include <string_view>

namespace emberwick::sshclient {

struct MemoryFigures {
    std::int64_t totalMB = 0;
    std::int64_t usedMB = 0;  // total minus available
};

MemoryFigures parseMeminfo(std::string_view text);

// Percent busy between the first two "cpu" lines of the text; 0 with fewer than two.
double parseCPUStat(std::string_view text);

}  // namespace emberwick::sshclient
