/*
 * Rereads the kernel's status file on each call and returns the first line with the given prefix.
 */
#include "bench/support/proc_status.hpp"

#include <fstream>

namespace bench {

std::string proc_status_line(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(key)) return line;
    return std::string(key) + " ?";
}

}  // namespace bench
