#pragma once
// The figures of a running restore's progress bar: what the tree says it will write, how much
// is written, the rate over the last seconds and the time left; and the line at its end.

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cofferlens/src/restic/restore_status.hpp"
#include "cofferlens/src/tree/tree.hpp"

namespace cofferlens::app {

using Clock = std::chrono::steady_clock;

// What the tree of the restored snapshot says a restore writes; nothing where it cannot say.
struct RestoreExpected {
    std::optional<std::uint64_t> bytes;
    std::optional<std::uint64_t> files;
};

// Each include's total and files, or the whole tree's without includes. A path that is not in
// the tree leaves both unknown.
RestoreExpected expected_restore(const tree::Tree& tree, const std::vector<std::string>& includes);

// Bytes per second over the samples of the last `window`.
class RateMeter {
public:
    RateMeter() = default;
    explicit RateMeter(std::chrono::milliseconds window) : window_(window) {}
    void add(Clock::time_point at, std::uint64_t bytes);
    // Nothing until the samples span half a second.
    std::optional<double> bytes_per_second() const;

private:
    std::chrono::milliseconds window_{5000};
    std::deque<std::pair<Clock::time_point, std::uint64_t>> samples_;
};

struct ProgressFigures {
    std::uint64_t done = 0;
    std::optional<std::uint64_t> total;
    std::optional<int> percent;  // 0–100, 100 only once done reaches the total
    std::optional<double> bytes_per_second;
    std::optional<std::chrono::seconds> left;  // rounded up

    bool operator==(const ProgressFigures&) const = default;
};

// A total of 0 counts as unknown: there is nothing to measure a share of.
ProgressFigures progress_figures(std::uint64_t done, std::optional<std::uint64_t> total,
                                 std::optional<double> bytes_per_second);

// A running restore as the status row follows it.
struct RestoreTracking {
    RestoreExpected expected;
    Clock::time_point started = Clock::now();
    std::optional<restic::RestoreProgress> latest;
    RateMeter rate;

    void update(const restic::RestoreProgress& progress, Clock::time_point now);
    // The tree's total, else restic's own.
    ProgressFigures figures() const;
};

// "4 s", "1:05", "1:02:03".
std::string duration_text(std::chrono::seconds duration);

// What the status row says after a successful restore: restic's summary (its text line, or
// its JSON summary line as "Summary: Restored 7 files (12.0 MiB) in 4 s"), else our own from
// the tree and the clock: "restore finished: 7 files, 12.0 MiB in 4 s into TARGET".
std::string finished_restore_text(std::string_view output, const std::filesystem::path& target,
                                  const RestoreExpected& expected, std::uint64_t bytes_seen,
                                  std::chrono::milliseconds took);

}  // namespace cofferlens::app
