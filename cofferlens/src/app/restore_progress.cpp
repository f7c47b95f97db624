/*
 * Works out how much a restore should write, how far and how fast it is, and how its end is
 * worded. expected_restore sums sizes from the tree; RestoreTracking::update passes each progress
 * report to the rate meter, and figures() combines the latest report, the total and the rate.
 * finished_restore_text prefers the figures in restic's output and falls back to the expected
 * ones.
 */
#include "cofferlens/src/app/restore_progress.hpp"

#include <algorithm>
#include <cmath>

#include "cofferlens/src/app/app.hpp"
#include "cofferlens/src/app/format.hpp"
#include "termkit/core/text.hpp"

namespace cofferlens::app {
namespace {

std::string files_text(std::uint64_t files) { return count_text(files, "file"); }

}  // namespace

RestoreExpected expected_restore(const tree::Tree& tree, const std::vector<std::string>& includes) {
    if (tree.nodes.empty()) return {};
    // No includes means the whole snapshot, and node 0 carries the totals for it.
    if (includes.empty()) return {tree.nodes[0].total, tree.nodes[0].files};
    // Both sums start at 0 rather than unset, because the loop adds through the dereferenced
    // values.
    RestoreExpected sum{0, 0};
    for (const auto& include : includes) {
        const auto node = tree.node_at(include);
        // One path that the tree does not hold makes the whole sum unknown, rather than too small.
        if (!node) return {};
        *sum.bytes += tree.nodes[*node].total;
        *sum.files += tree.nodes[*node].files;
    }
    return sum;
}

void RateMeter::add(Clock::time_point at, std::uint64_t bytes) {
    // The loop below tests the second sample, so the first goes only when the rest still span the
    // window. With a window of 10 s and samples at 0, 4, 11 and 15 s, the one at 0 goes, as 4 is
    // 11 s old; the one at 4 stays, as 11 is only 4 s old.
    samples_.emplace_back(at, bytes);
    // The oldest sample inside the window stays as the rate's start.
    while (samples_.size() > 2 && at - samples_[1].first >= window_) samples_.pop_front();
}

std::optional<double> RateMeter::bytes_per_second() const {
    if (samples_.size() < 2) return std::nullopt;
    const auto& [first_at, first_bytes] = samples_.front();
    const auto& [last_at, last_bytes] = samples_.back();
    const double seconds = std::chrono::duration<double>(last_at - first_at).count();
    // Too short a span gives no rate; this also keeps a zero out of the division.
    if (seconds < 0.5) return std::nullopt;
    // A count that went back (a restarted measure) is no progress.
    return last_bytes > first_bytes ? static_cast<double>(last_bytes - first_bytes) / seconds : 0.0;
}

ProgressFigures progress_figures(std::uint64_t done, std::optional<std::uint64_t> total,
                                 std::optional<double> bytes_per_second) {
    // A total of 0 is treated as unknown, so the percentage never divides by zero.
    ProgressFigures figures{done, total && *total > 0 ? total : std::nullopt, std::nullopt, bytes_per_second,
                            std::nullopt};
    if (!figures.total) return figures;
    const std::uint64_t whole = *figures.total;
    // Rounded down and at most 99 until the end, so 100 % means done.
    figures.percent =
        done >= whole ? 100
                      : std::min(99, static_cast<int>(static_cast<double>(done) * 100.0 / static_cast<double>(whole)));
    // The count can pass the total; this branch catches that too, so whole - done below cannot
    // wrap.
    if (done >= whole) {
        figures.left = std::chrono::seconds(0);
    } else if (bytes_per_second && *bytes_per_second > 0) {
        // Rounded up: 250 bytes left at 100 bytes per second show 3 s, and 0 is not shown before
        // the end.
        figures.left = std::chrono::seconds(
            static_cast<std::int64_t>(std::ceil(static_cast<double>(whole - done) / *bytes_per_second)));
    }
    return figures;
}

void RestoreTracking::update(const restic::RestoreProgress& progress, Clock::time_point now) {
    latest = progress;
    rate.add(now, progress.bytes);
}

ProgressFigures RestoreTracking::figures() const {
    const std::uint64_t done = latest ? latest->bytes : 0;
    // The total worked out beforehand wins; the one restic reports is used only when that is
    // unknown.
    const auto total = expected.bytes ? expected.bytes : latest ? latest->total_bytes : std::nullopt;
    return progress_figures(done, total, rate.bytes_per_second());
}

// 45 gives "45 s", 75 gives "1:15" and 3725 gives "1:02:05"; a negative duration counts as 0.
std::string duration_text(std::chrono::seconds duration) {
    const auto total = std::max<std::int64_t>(duration.count(), 0);
    if (total < 60) return std::to_string(total) + " s";
    const auto two = [](std::int64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); };
    if (total < 3600) return std::to_string(total / 60) + ":" + two(total % 60);
    return std::to_string(total / 3600) + ":" + two(total / 60 % 60) + ":" + two(total % 60);
}

std::string finished_restore_text(std::string_view output, const std::filesystem::path& target,
                                  const RestoreExpected& expected, std::uint64_t bytes_seen,
                                  std::chrono::milliseconds took) {
    // Adding half a second before the cast, which cuts off, rounds to the nearest second: 1600 ms
    // becomes 2 s and 1400 ms becomes 1 s.
    const auto took_text =
        duration_text(std::chrono::duration_cast<std::chrono::seconds>(took + std::chrono::milliseconds(500)));
    // Goes through the output line by line; the first line that parses as a summary ends the
    // search, and others are skipped.
    for (std::size_t start = 0; start < output.size();) {
        std::size_t end = output.find('\n', start);
        if (end == std::string_view::npos) end = output.size();
        const auto status = restic::parse_restore_status(output.substr(start, end - start));
        start = end + 1;
        if (!status || !status->summary) continue;
        // The time restic reports comes before the one measured here.
        const auto seconds =
            status->seconds_elapsed ? duration_text(std::chrono::seconds(*status->seconds_elapsed)) : took_text;
        // restic counts the directories it makes among its files.
        std::string text = "Summary: Restored " + std::to_string(status->files_restored) + " files/dirs (" +
                           size_text(status->bytes_restored) + ")";
        if (status->files_skipped > 0) text += ", " + std::to_string(status->files_skipped) + " left as they were";
        return text + " in " + seconds;
    }
    // Reached when no line parsed as a summary. A text that already starts with "Summary:" is kept
    // as it is; otherwise the sentence is built from the expected figures, with the bytes seen so
    // far standing in for an unknown size.
    const std::string restics = restore_outcome_text(output, target);
    if (restics.starts_with("Summary:")) return restics;
    std::string text = "restore finished: ";
    if (expected.files) text += files_text(*expected.files) + ", ";
    return text + size_text(expected.bytes.value_or(bytes_seen)) + " in " + took_text + " into " + target.string();
}

}  // namespace cofferlens::app
