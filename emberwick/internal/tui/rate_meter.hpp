#pragma once
// Requests and bytes per second of arrival, kept per second for the last hour: the current
// rates over a short window, the history the sparkline draws and the session's peak. Averages
// since the start would decay while the server is idle and hide a spike.

#include <chrono>
#include <cstdint>
#include <vector>

namespace emberwick::tui {

class RateMeter {
public:
    static constexpr int windowSeconds = 10;  // of the current rates and of one sparkline column
    static constexpr int keptSeconds = 3600;

    explicit RateMeter(std::chrono::sys_seconds start = {});

    struct Rate {
        double requests = 0;  // per second
        double bytes = 0;     // per second
    };

    // Counts what arrived in the second `at`; also a candidate for the peak.
    void add(std::chrono::sys_seconds at, std::int64_t requests, std::int64_t bytes);
    // Over the last window up to `now`, or over the time since the start when that is shorter.
    Rate current(std::chrono::sys_seconds now) const;
    // Requests per second of consecutive windows ending at `now`, oldest first: at most
    // `columns`, and none from before the start or beyond the kept hour.
    std::vector<double> history(std::chrono::sys_seconds now, int columns) const;
    // The highest current request rate seen.
    double peak() const { return peak_; }

private:
    struct Second {
        std::int64_t at = 0;  // Unix second the slot holds; another value means the slot is empty
        std::int64_t requests = 0;
        std::int64_t bytes = 0;
    };
    const Second* slot(std::int64_t at) const;
    Rate sum(std::int64_t first, std::int64_t last) const;

    std::int64_t start_;
    std::vector<Second> seconds_;
    double peak_ = 0;
};

}  // namespace emberwick::tui
