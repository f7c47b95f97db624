#pragma once
// The measuring tool's own line of /proc/self/status, such as its resident memory.

#include <string>

namespace bench {

// The line that starts with `key` ("VmRSS:"), or `key` and "?" when there is none.
std::string proc_status_line(const char* key);

}  // namespace bench
