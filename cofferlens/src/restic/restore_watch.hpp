#pragma once
// Follows a running `restic restore --json` for its progress bar. restic 0.16 and later report
// it in status lines; older ones (Debian 12 has 0.14) print nothing until they end, and they
// allocate each file at its full size before they fill it, so sizes on disk say nothing:
// then the bytes restic has written so far (its /proc/PID/io) are the measure.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "cofferlens/src/restic/restore_status.hpp"

namespace cofferlens::restic {

// The bytes a process has written with write(2) and its kin ("wchar" of /proc/PID/io), or
// nothing when that cannot be read.
std::optional<std::uint64_t> bytes_written_by(pid_t pid);

class RestoreWatch {
public:
    // Reports to `sink` at most once per `interval`.
    explicit RestoreWatch(ProgressSink sink, std::chrono::milliseconds interval = std::chrono::milliseconds(200));

    // After each read of restic's output, with all of it so far: takes the new status lines out
    // of it (restic writes up to 60 a second, too many to keep over a long restore), or
    // measures when restic has reported none, and reports when the interval has passed. Other
    // lines (the summary, text) stay.
    // `pid` is the restic that writes it (a new one when restic is run again).
    void poll(pid_t pid, std::string& output,
              std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

private:
    ProgressSink sink_;
    std::chrono::milliseconds interval_;
    std::size_t kept_ = 0;  // output bytes up to the last whole line looked at and kept
    bool reported_by_restic_ = false;
    std::optional<RestoreProgress> latest_;
    std::optional<std::chrono::steady_clock::time_point> sent_at_;
};

}  // namespace cofferlens::restic
