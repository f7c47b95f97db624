#pragma once
// The dashboard's request count as its LIVE screen shows it, for the measurements that run
// the whole dashboard on a headless terminal.

#include <cstddef>
#include <regex>
#include <string>

#include "termkit/core/headless_backend.hpp"

namespace emberwick::bench {

// "Requests  : 12,345" from the first `rows` rows of the screen; 0 when none shows it.
inline std::size_t requestsOnScreen(const termkit::core::HeadlessBackend& terminal, int rows) {
    static const std::regex requests("Requests  : ([0-9,]+)");
    for (int y = 0; y < rows; ++y) {
        std::smatch m;
        const std::string row = terminal.row_text(y);
        if (std::regex_search(row, m, requests)) {
            std::string digits = m[1];
            std::erase(digits, ',');
            return std::stoull(digits);
        }
    }
    return 0;
}

}  // namespace emberwick::bench
