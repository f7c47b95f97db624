/*
 * Turns the text of /proc/meminfo and /proc/stat into megabytes of memory and a percentage of busy
 * CPU time. Each parser walks the text line by line and tries a small scanner on each line; lines
 * that do not fit are passed over, and figures that were not found count as zero. No state is kept
 * between calls, so the two CPU samples to compare must both be in the text.
 */
#include "emberwick/internal/sshclient/host_load.hpp"

#include <array>
#include <charconv>
#include <optional>

namespace emberwick::sshclient {
namespace {

// A cursor over one line with the scanf-like steps the two /proc formats need: a blank in the
// format matches one or more blanks of the line.
class LineScanner {
public:
    explicit LineScanner(std::string_view line) : rest_(line) {}

    // Consumes the word only when it matches in full; otherwise the cursor stays where it was.
    bool literal(std::string_view word) {
        if (!rest_.starts_with(word)) return false;
        rest_.remove_prefix(word.size());
        return true;
    }
    bool blanks() {
        std::size_t n = 0;
        while (n < rest_.size() && (rest_[n] == ' ' || rest_[n] == '\t')) ++n;
        rest_.remove_prefix(n);
        return n > 0;
    }
    std::string_view word() {
        std::size_t n = 0;
        while (n < rest_.size() && rest_[n] != ' ' && rest_[n] != '\t') ++n;
        const auto w = rest_.substr(0, n);
        rest_.remove_prefix(n);
        return w;
    }
    // Fails without moving the cursor when there are no digits or the number does not fit `Int`.
    // std::from_chars takes no plus sign, so one is skipped first; the length removed is measured
    // from the start of `rest_` and so includes it: "+12 kB" leaves " kB".
    template <typename Int>
    std::optional<Int> integer() {
        std::string_view digits = rest_;
        if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
        Int value{};
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (ec != std::errc{}) return std::nullopt;
        rest_.remove_prefix(static_cast<std::size_t>(end - rest_.data()));
        return value;
    }

private:
    std::string_view rest_;
};

// Calls `fn` with each line, without its newline, until it returns false. A last line without a
// newline still counts, and a final newline adds no empty line: "a\nb" and "a\nb\n" both give two
// lines.
template <typename Fn>
void forEachLine(std::string_view text, Fn&& fn) {
    while (!text.empty()) {
        const auto lf = text.find('\n');
        const auto line = text.substr(0, lf);
        if (!fn(line)) return;
        if (lf == std::string_view::npos) return;
        text.remove_prefix(lf + 1);
    }
}

// "NAME: %d kB" where NAME includes its colon.
std::optional<std::int64_t> scanKilobytes(std::string_view line, std::string_view name) {
    LineScanner scan(line);
    if (!scan.literal(name) || !scan.blanks()) return std::nullopt;
    const auto value = scan.integer<std::int64_t>();
    if (!value || !scan.blanks() || !scan.literal("kB")) return std::nullopt;
    return value;
}

struct CpuSample {
    std::array<std::uint64_t, 7> counters{};  // user nice sys idle iowait irq softirq

    std::uint64_t total() const {
        std::uint64_t sum = 0;
        for (const auto c : counters) sum += c;
        return sum;
    }
    // Time spent waiting for I/O counts as idle.
    std::uint64_t idle() const { return counters[3] + counters[4]; }
};

std::optional<CpuSample> scanCpuLine(std::string_view line) {
    LineScanner scan(line);
    const auto name = scan.word();
    if (name.empty()) return std::nullopt;
    CpuSample sample;
    int scanned = 1;
    for (auto& counter : sample.counters) {
        if (!scan.blanks()) break;
        const auto value = scan.integer<std::uint64_t>();
        if (!value) break;
        counter = *value;
        ++scanned;
    }
    // `scanned` starts at 1 for the name, so 5 means at least the four counters up to idle; later
    // ones that are absent stay 0. The name test turns away the per-core lines such as "cpu0".
    if (scanned < 5 || name != "cpu") return std::nullopt;
    return sample;
}

}  // namespace

MemoryFigures parseMeminfo(std::string_view text) {
    std::int64_t total = 0;
    std::int64_t available = 0;
    forEachLine(text, [&](std::string_view line) {
        if (const auto v = scanKilobytes(line, "MemTotal:")) total = *v;
        if (const auto v = scanKilobytes(line, "MemAvailable:")) available = *v;
        return true;
    });
    // Remote figures can be anything; the difference wraps around rather than overflow.
    const auto used =
        static_cast<std::int64_t>(static_cast<std::uint64_t>(total) - static_cast<std::uint64_t>(available));
    // Kilobytes become megabytes here, rounded toward zero: 2048000 kB in total with 1024000 kB
    // available gives 2000 and 1000.
    return {.totalMB = total / 1024, .usedMB = used / 1024};
}

double parseCPUStat(std::string_view text) {
    std::array<CpuSample, 2> samples;
    std::size_t found = 0;
    forEachLine(text, [&](std::string_view line) {
        // The index stays within the array because the walk stops as soon as two samples are
        // found.
        if (const auto sample = scanCpuLine(line)) samples[found++] = *sample;
        return found < samples.size();
    });
    if (found < 2) return 0;
    // The counters only add up over time, so the load is in their differences. From "cpu 100 0 100
    // 800" to "cpu 150 0 150 900" the total grows by 200 and idle by 100, which gives 50.
    const auto totalDelta = static_cast<double>(samples[1].total() - samples[0].total());
    const auto idleDelta = static_cast<double>(samples[1].idle() - samples[0].idle());
    // Two equal samples would otherwise divide by zero.
    if (totalDelta == 0) return 0;
    return (totalDelta - idleDelta) / totalDelta * 100;
}

}  // namespace emberwick::sshclient
