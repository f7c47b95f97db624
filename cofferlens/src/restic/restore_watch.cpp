/*
 * Takes the progress lines out of a running restore's output and hands the latest state to a sink
 * at a bounded rate. Each poll scans the whole lines from kept_ on; as long as restic has reported
 * nothing itself, the write counter in /proc stands in. Position, latest state and last report
 * time carry over from poll to poll.
 */
#include "cofferlens/src/restic/restore_watch.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <string>

namespace cofferlens::restic {

std::optional<std::uint64_t> bytes_written_by(pid_t pid) {
    // A /proc file reports no size, so it is read as far as one buffer goes (the whole file
    // is about 100 bytes).
    const int fd = open(("/proc/" + std::to_string(pid) + "/io").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char buf[512];
    const ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
    if (n <= 0) return std::nullopt;
    const std::string_view io(buf, static_cast<std::size_t>(n));
    constexpr std::string_view key = "wchar: ";
    const auto line = io.find(key);
    // The key counts only at the start of a line, not as the tail of a longer name.
    if (line == std::string_view::npos || (line > 0 && io[line - 1] != '\n')) return std::nullopt;
    std::uint64_t value = 0;
    const char* first = io.data() + line + key.size();
    const auto [end, error] = std::from_chars(first, io.data() + io.size(), value);
    if (error != std::errc() || end == first) return std::nullopt;
    return value;
}

RestoreWatch::RestoreWatch(ProgressSink sink, std::chrono::milliseconds interval)
    : sink_(std::move(sink)), interval_(interval) {}

void RestoreWatch::poll(pid_t pid, std::string& output, std::chrono::steady_clock::time_point now) {
    if (!sink_) return;
    if (output.size() < kept_) kept_ = 0;  // restic was run again: its output starts anew
    // A line whose newline has not come yet is left for the next poll.
    for (auto end = output.find('\n', kept_); end != std::string::npos; end = output.find('\n', kept_)) {
        const auto status = parse_restore_status(std::string_view(output).substr(kept_, end - kept_));
        if (!status || status->summary) {
            kept_ = end + 1;
            continue;
        }
        // kept_ stays put, as the next line slides into the gap: with kept_ 10 and the newline at
        // 60, 51 bytes go and the next line starts at 10 again.
        output.erase(kept_, end + 1 - kept_);
        reported_by_restic_ = true;
        latest_ = RestoreProgress{status->bytes_restored + status->bytes_skipped,
                                  status->total_bytes > 0 ? std::optional(status->total_bytes) : std::nullopt, false};
    }
    if (!reported_by_restic_) {
        if (const auto written = bytes_written_by(pid)) latest_ = RestoreProgress{*written, std::nullopt, true};
    }
    // The first state goes out at once; one that comes too early stays in latest_ for a later
    // poll.
    if (!latest_ || (sent_at_ && now - *sent_at_ < interval_)) return;
    sent_at_ = now;
    sink_(*latest_);
}

}  // namespace cofferlens::restic
