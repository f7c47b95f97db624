/*
 * Counts requests and bytes per second in a ring of fixed size and derives rates from it. add()
 * writes a second's slot, and current() and history() read ranges through sum(), which skips slots
 * that hold another second.
 */
#include "emberwick/internal/tui/rate_meter.hpp"

#include <algorithm>

namespace emberwick::tui {

RateMeter::RateMeter(std::chrono::sys_seconds start)
    : start_(start.time_since_epoch().count()), seconds_(static_cast<std::size_t>(keptSeconds)) {
    for (auto& s : seconds_) s.at = start_ - 1;  // nothing counted yet
}

const RateMeter::Second* RateMeter::slot(std::int64_t at) const {
    // The second modulo keeps the index non-negative for times before the epoch.
    const auto index = static_cast<std::size_t>(((at % keptSeconds) + keptSeconds) % keptSeconds);
    return seconds_[index].at == at ? &seconds_[index] : nullptr;
}

void RateMeter::add(std::chrono::sys_seconds at, std::int64_t requests, std::int64_t bytes) {
    const std::int64_t t = at.time_since_epoch().count();
    auto& s = seconds_[static_cast<std::size_t>(((t % keptSeconds) + keptSeconds) % keptSeconds)];
    // The slot still holds an older lap of the ring, so its counts are dropped first.
    if (s.at != t) s = {t, 0, 0};
    s.requests += requests;
    s.bytes += bytes;
    // Checking only here is enough: without new requests the rate cannot rise.
    peak_ = std::max(peak_, current(at).requests);
}

RateMeter::Rate RateMeter::sum(std::int64_t first, std::int64_t last) const {
    Rate r;
    for (std::int64_t t = first; t <= last; ++t) {
        if (const Second* s = slot(t)) {
            r.requests += static_cast<double>(s->requests);
            r.bytes += static_cast<double>(s->bytes);
        }
    }
    return r;
}

RateMeter::Rate RateMeter::current(std::chrono::sys_seconds now) const {
    const std::int64_t t = now.time_since_epoch().count();
    // Early on, the average covers only the time since the start: starting at 100, second 102
    // divides by 3, if the window is that long.
    const std::int64_t span = std::clamp<std::int64_t>(t - start_ + 1, 1, windowSeconds);
    Rate r = sum(t - span + 1, t);
    r.requests /= static_cast<double>(span);
    r.bytes /= static_cast<double>(span);
    return r;
}

std::vector<double> RateMeter::history(std::chrono::sys_seconds now, int columns) const {
    const std::int64_t t = now.time_since_epoch().count();
    const std::int64_t sinceStart = (t - start_) / windowSeconds + 1;
    // The last limit keeps every window within the seconds the ring holds.
    const std::int64_t n = std::min<std::int64_t>({columns, sinceStart, keptSeconds / windowSeconds});
    std::vector<double> out;
    for (std::int64_t i = n - 1; i >= 0; --i) {
        // Windows end at now and run oldest first.
        const std::int64_t last = t - i * windowSeconds;
        out.push_back(sum(last - windowSeconds + 1, last).requests / windowSeconds);
    }
    return out;
}

}  // namespace emberwick::tui
