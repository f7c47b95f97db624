// emberwick-ingest FILE: feeds every line of an access log through LineCounter (ParseLine and
// Add), as the dashboard does with the lines it receives, and prints the resulting figures (stdout) and the
// speed of the whole run, reading included (stderr).

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>
#include <vector>

#include "emberwick/internal/parser/line_counter.hpp"

namespace {

using emberwick::parser::Stats;

struct Classes {
    std::int64_t c2xx = 0, c3xx = 0, c4xx = 0, c5xx = 0;
};

Classes classesOf(const Stats& stats) {
    Classes classes;
    for (const auto& [code, count] : stats.StatusCodes) {
        if (code >= 500) classes.c5xx += count;
        else if (code >= 400) classes.c4xx += count;
        else if (code >= 300) classes.c3xx += count;
        else if (code >= 200) classes.c2xx += count;
    }
    return classes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fmt::print(stderr, "usage: emberwick-ingest FILE\n");
        return 2;
    }
    const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fmt::print(stderr, "emberwick-ingest: cannot read {}: {}\n", argv[1], std::strerror(errno));
        return 1;
    }
    const auto stats = emberwick::parser::NewStats();
    emberwick::parser::LineCounter counter(*stats);
    std::int64_t lines = 0;
    std::int64_t bytes = 0;
    const auto started = std::chrono::steady_clock::now();

    // Reads blocks of 256 KiB (small enough to stay in the core's cache while they are decoded)
    // and decodes each line where it lies, with the decoder's padding kept free behind the
    // block. A line cut by the block's end moves to the front; a longer one makes it grow.
    std::size_t capacity = std::size_t{256} << 10;
    std::vector<char> buffer(capacity + emberwick::parser::kLinePadding);
    std::size_t filled = 0;
    while (true) {
        if (filled == capacity) {
            capacity *= 2;
            buffer.resize(capacity + emberwick::parser::kLinePadding);
        }
        const ssize_t got = read(fd, buffer.data() + filled, capacity - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            fmt::print(stderr, "emberwick-ingest: cannot read {}: {}\n", argv[1], std::strerror(errno));
            return 1;
        }
        bytes += got;
        const char* begin = buffer.data();
        const char* const end = buffer.data() + filled + static_cast<std::size_t>(got);
        while (const void* newline = std::memchr(begin, '\n', static_cast<std::size_t>(end - begin))) {
            const char* const stop = static_cast<const char*>(newline);
            counter.CountPadded(std::string_view(begin, static_cast<std::size_t>(stop - begin)));
            ++lines;
            begin = stop + 1;
        }
        filled = static_cast<std::size_t>(end - begin);
        if (got == 0) {
            if (filled > 0) {
                counter.CountPadded(std::string_view(begin, filled));
                ++lines;
            }
            break;
        }
        std::memmove(buffer.data(), begin, filled);
    }
    counter.Flush();
    close(fd);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    const Classes classes = classesOf(*stats);
    fmt::print(
        "lines {}\nrequests {}\nskipped {}\nbytes {}\navg_ms {:.3f}\n2xx {}\n3xx {}\n4xx {}\n5xx {}\nhosts {}\nips "
        "{}\n",
        lines, stats->TotalRequests, stats->SkippedLines, stats->TotalBytes, stats->AvgDurationMs, classes.c2xx,
        classes.c3xx, classes.c4xx, classes.c5xx, stats->TopHosts->size(), stats->TopIPs->size());
    const double rate = seconds > 0 ? static_cast<double>(lines) / seconds : 0;
    const double mbps = seconds > 0 ? static_cast<double>(bytes) / (1024.0 * 1024.0) / seconds : 0;
    fmt::print(stderr, "lines/s {:.0f}\nMB/s {:.1f}\n", rate, mbps);
    return 0;
}
